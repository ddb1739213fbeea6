// Playback held while the program warns that it left Wi-Fi, and resumed when the person chooses to
// go on: the play button shows the state as a pause by the person would.
#include "platform/ui/Image.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

using platform::ui::Image;

bool PlayerViewController::holdPlayback() {
    if (closed_ || !isPlaying_) return false;
    isPlaying_ = false;
    session_->pause();
    if (btn_play_) btn_play_->setImage(Image::named("play_nor.png"));
    return true;
}

void PlayerViewController::resumeHeldPlayback() {
    if (closed_ || isPlaying_) return;
    isPlaying_ = true;
    session_->play();
    if (btn_play_) btn_play_->setImage(Image::named("pause_nor.png"));
}
