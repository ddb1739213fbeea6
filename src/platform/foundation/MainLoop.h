// The main thread's run loop on the GLib main context (shared with GTK and WebKitGTK), and the
// main queue that other threads post to.
#pragma once
#include <functional>

namespace platform {

class MainLoop {
  public:
    // Binds the main thread to the caller and the default GLib main context. Call once, first.
    static void init();
    static bool isMainThread();
    // A thread other than the bound main thread (false before init(): nothing is bound yet).
    static bool isOtherThread();

    static void run(); // until quit()
    static void quit();

    // Runs the loop until `done` answers true or `timeoutSeconds` of real time pass; returns done().
    // For tests and synchronous waits on the main thread.
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs everything that is ready now (posted work, due timers) and returns.
    static void drain();
};

namespace dispatch {

// Posts to the main queue; runs later on the main thread, in posting order.
void async(std::function<void()> fn);
// Runs on the main thread after `seconds` on the Clock.
void after(double seconds, std::function<void()> fn);
// Runs on the main thread and waits for it: at once when called on the main thread.
void syncMain(const std::function<void()>& fn);
// Runs `fn` once per `token` for the process lifetime.
void once(bool& token, const std::function<void()>& fn);

} // namespace dispatch

} // namespace platform
