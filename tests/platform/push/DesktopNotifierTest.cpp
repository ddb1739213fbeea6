// Desktop notifications fail softly: without a session bus, and on a session bus where no
// notification service runs; texts reach the notification as valid UTF-8 within their length.
#include "platform/push/DesktopNotifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using platform::push::DesktopNotifier;

namespace {

// A private session bus for the test (dbus-daemon), with nothing on it.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(out[1]);
        char buffer[512];
        ssize_t n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        if (n > 0) address_.assign(buffer, static_cast<size_t>(n));
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DesktopNotifier, FailsSoftlyWithoutABusOrAService) {
    bool opened = false;
    {
        ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", nullptr);
        DesktopNotifier notifier;
        EXPECT_FALSE(notifier.show("新消息", "正文", [&] { opened = true; }));
    }
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    DesktopNotifier notifier;
    EXPECT_FALSE(notifier.show("新消息", "正文", [&] { opened = true; }));
    EXPECT_FALSE(notifier.show("再一条", "", [&] { opened = true; })); // and again, as calmly
    EXPECT_FALSE(opened);
}

TEST(DesktopNotifier, TextsAreValidAndCutAtACharacter) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    const std::vector<Case> cases{{"新片上线", 10, "新片上线"},
                                  {"新片上线", 2, "新片…"},
                                  {"ab\xff" "cd", 10, "ab\xef\xbf\xbd" "cd"},
                                  {"", 3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DesktopNotifier::fitText(c.in, c.max), c.out) << c.in;
}

} // namespace
