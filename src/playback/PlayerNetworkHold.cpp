// Playback held while the program warns that it left Wi-Fi, and resumed when the person chooses to
// go on: the play button shows the state as a pause by the person would (the engine reports it).
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

bool PlayerViewController::holdPlayback() {
    if (closed_ || !isPlaying_) return false;
    isPlaying_ = false;
    session_->pause();
    return true;
}

void PlayerViewController::resumeHeldPlayback() {
    if (closed_ || isPlaying_) return;
    isPlaying_ = true;
    session_->play();
}
