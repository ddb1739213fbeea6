// The process's audio session: the category playback asks for, the audio output libmpv uses, and
// the output volume shared by every player, with the notification that announces its changes.
#pragma once
#include <string>

namespace platform::media {

// Posted on the main thread whenever the output volume changes, whoever changed it; userInfo
// "volume" holds the new value.
inline constexpr const char* kSystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";

class AudioSession {
  public:
    enum class Category { SoloAmbient, Playback };

    static AudioSession& sharedInstance();

    // Recorded only: the desktop mixes every stream alike.
    void setCategory(Category c) { category_ = c; }
    Category category() const { return category_; }

    // 0 to 1; values outside are clamped. Main thread.
    float outputVolume() const { return volume_; }
    void setOutputVolume(float volume);

    // The libmpv audio output for players made from now on: "" for the system's choice, "null" to
    // play silently with the real clock (tests, headless runs).
    const std::string& audioOutput() const { return audioOutput_; }
    void setAudioOutput(std::string driver) { audioOutput_ = std::move(driver); }

    // Back to the start-up state (tests).
    void reset();

  private:
    AudioSession() = default;
    Category category_ = Category::SoloAmbient;
    float volume_ = 1.0f;
    std::string audioOutput_;
};

} // namespace platform::media
