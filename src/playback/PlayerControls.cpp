// The player's reactions to hands and device: bars, play and pause, progress and volume sliders,
// gestures, the screen lock and activation.
#include "playback/PlayerViewController.h"

using namespace platform::ui;

void PlayerViewController::controlBarDisplay(bool) {}
void PlayerViewController::event_touch_vplay() {}
void PlayerViewController::event_touch_lockScreen() {}
void PlayerViewController::scrubbingDidBegin() {}
void PlayerViewController::scrubbing() {}
void PlayerViewController::scrubbingDidEnd() {}
void PlayerViewController::scrubberIsScrolling() {}
void PlayerViewController::volumeSliderValueChanged(Slider&) {}
void PlayerViewController::volumeAdd(double) {}
void PlayerViewController::systemVolumeChanged(const platform::Notification&) {}
void PlayerViewController::volumeImageChange(float) {}
void PlayerViewController::becomeActive() {}
void PlayerViewController::touchesBegan(const std::vector<Touch>&) {}
void PlayerViewController::touchesMoved(const std::vector<Touch>&) {}
void PlayerViewController::touchesEnded(const std::vector<Touch>&) {}
