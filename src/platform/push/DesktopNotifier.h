// Desktop notifications through libnotify, failing softly: where no session bus or notification
// service runs, show() says so and nothing else happens. Opening a notification (its default
// action) runs the callback given with it, on the main thread.
#pragma once
#include <functional>
#include <string>

namespace platform::push {

class DesktopNotifier {
  public:
    DesktopNotifier();
    ~DesktopNotifier(); // closes nothing on screen, but no callback runs after it
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // False when the notification could not be shown.
    bool show(const std::string& title, const std::string& body, std::function<void()> onOpen);

    // Texts as they go to the notification: valid UTF-8, cut to `maxChars` characters.
    static std::string fitText(const std::string& text, std::size_t maxChars);

  private:
    struct Shown;
    bool initialised_ = false;
    Shown* shown_ = nullptr; // every notification still on screen, in a list its callbacks check
};

} // namespace platform::push
