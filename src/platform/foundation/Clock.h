// The one clock that timers, delayed calls and animations read. Tests switch it to manual time
// and advance it, so "hidden after 2.0 seconds" needs no sleep.
#pragma once

namespace platform {

class Clock {
  public:
    // Seconds on a monotonic scale (system mode) or the manual time (manual mode).
    static double now();

    // Manual mode: time stands still at `start` until advance() moves it.
    static void useManual(double start = 1000.0);
    static void useSystem();
    static bool isManual();

    // Manual mode only, main thread: moves time forward step by step and runs every timer and
    // delayed call that falls due, in deadline order, each at its own deadline. Work posted to the
    // main queue runs first and after each of them, as it would on a running loop.
    static void advance(double seconds);
};

} // namespace platform
