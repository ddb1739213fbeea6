/*
 * Holds the shared audio settings; of these, only a change of volume posts a notification.
 */
#include "platform/media/AudioSession.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"

namespace platform::media {

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

void AudioSession::setOutputVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    // The comparison comes after clamping: setting 1.5 when the volume is already 1 posts nothing.
    if (volume == volume_) return;
    volume_ = volume;
    NotificationCenter::defaultCenter().post(kSystemVolumeDidChangeNotification, this, {{"volume", volume}});
}

void AudioSession::reset() {
    category_ = Category::SoloAmbient;
    volume_ = 1.0f;
    audioOutput_.clear();
}

} // namespace platform::media
