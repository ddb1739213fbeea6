// Manual time for a test: the Clock stands still until advance() moves it, and timed work left over
// when the test ends is dropped so it cannot fire in the next one.
//   support::ManualClock clock;      // or derive a fixture from support::ManualClockTest
//   ... schedule something ...
//   clock.advance(2.0);
#pragma once
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimerQueue.h"

#include <gtest/gtest.h>

namespace support {

class ManualClock {
  public:
    explicit ManualClock(double start = 1000.0) {
        platform::TimerQueue::instance().clear();
        platform::Clock::useManual(start);
    }
    ~ManualClock() {
        platform::TimerQueue::instance().clear();
        platform::Clock::useSystem();
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(double seconds) { platform::Clock::advance(seconds); }
    double now() const { return platform::Clock::now(); }
};

class ManualClockTest : public ::testing::Test {
  protected:
    ManualClock clock;
};

} // namespace support
