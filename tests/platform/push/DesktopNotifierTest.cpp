// Desktop notifications on a private session bus: opened through a small notification service of
// the test's own, and failing softly without a bus or a service; texts reach the notification as
// valid UTF-8 within their length.
#include "platform/foundation/MainLoop.h"
#include "platform/push/DesktopNotifier.h"

#include <gio/gio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using platform::push::DesktopNotifier;

namespace {

// A private session bus (dbus-daemon) for the whole test program, with nothing on it. GLib keeps
// one session bus connection for the life of the process and ends the process (SIGTERM) when that
// bus goes away, so one bus serves every test and outlives them; at the end GLib is told to let its
// connection close quietly before the bus stops.
class PrivateBus {
  public:
    static PrivateBus& shared() {
        static PrivateBus bus;
        return bus;
    }
    const std::string& address() const { return address_; }
    void stop() {
        if (pid_ <= 0) return;
        {
            ScopedEnvValue session("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
            // The connection GLib shares, when anything in the program opened it.
            if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(shared, FALSE);
                g_object_unref(shared);
            }
        }
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    // Sets a variable for a moment (the tests' own setter comes later in this file).
    struct ScopedEnvValue {
        ScopedEnvValue(const char* name, const char* value) : name(name) {
            if (const char* old = std::getenv(name)) saved = old;
            setenv(name, value, 1);
        }
        ~ScopedEnvValue() {
            if (saved)
                setenv(name, saved->c_str(), 1);
            else
                unsetenv(name);
        }
        const char* name;
        std::optional<std::string> saved;
    };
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
    ~PrivateBus() { stop(); }

    pid_t pid_ = -1;
    std::string address_;
};

// Stops the bus once every test has run.
class BusEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { PrivateBus::shared().stop(); }
};
[[maybe_unused]] const auto* const busEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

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

// The desktop's notification service, as far as notifications with actions need it, on a thread
// and main context of its own (the client's calls are synchronous).
class NotificationService {
  public:
    explicit NotificationService(const std::string& address) {
        thread_ = std::thread([this, address] { run(address); });
        while (!ready_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~NotificationService() {
        if (loop_) g_main_context_invoke(context_, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop_);
        thread_.join();
    }
    bool owned() const { return owned_.load(); }
    int shown() const { return shown_.load(); }
    // What a click on notification `id` sends.
    void click(guint32 id) {
        ids_ = id;
        g_main_context_invoke(
            context_,
            [](gpointer self) {
                auto* s = static_cast<NotificationService*>(self);
                g_dbus_connection_emit_signal(s->connection_, nullptr, "/org/freedesktop/Notifications",
                                              "org.freedesktop.Notifications", "ActionInvoked",
                                              g_variant_new("(us)", s->ids_.load(), "default"), nullptr);
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    void run(const std::string& address) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_) {
            static const char* xml =
                "<node><interface name='org.freedesktop.Notifications'>"
                "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
                "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
                "<arg type='u' direction='out'/></method>"
                "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
                "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
                "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
                "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
                "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
                "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
                "</interface></node>";
            info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable vtable{
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                   GDBusMethodInvocation* call, gpointer self) {
                    auto* s = static_cast<NotificationService*>(self);
                    const std::string m = method;
                    if (m == "Notify") {
                        g_dbus_method_invocation_return_value(call, g_variant_new("(u)", guint32(++s->shown_)));
                    } else if (m == "GetCapabilities") {
                        const gchar* caps[] = {"actions", "body", nullptr};
                        g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
                    } else if (m == "GetServerInformation") {
                        g_dbus_method_invocation_return_value(call, g_variant_new("(ssss)", "test", "tavex", "1", "1.2"));
                    } else {
                        g_dbus_method_invocation_return_value(call, nullptr);
                    }
                },
                nullptr, nullptr, {}};
            g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", info_->interfaces[0],
                                              &vtable, this, nullptr, nullptr);
            g_bus_own_name_on_connection(
                connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) {
                    static_cast<NotificationService*>(self)->owned_ = true;
                },
                nullptr, this, nullptr);
        }
        loop_ = g_main_loop_new(context_, FALSE);
        ready_ = true;
        g_main_loop_run(loop_);
        // Closed, not only let go: the bus outlives the service, which must leave it.
        if (connection_) g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        if (connection_) g_object_unref(connection_);
        if (info_) g_dbus_node_info_unref(info_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    std::atomic<bool> ready_{false}, owned_{false};
    std::atomic<int> shown_{0};
    std::atomic<guint32> ids_{0};
};

TEST(DesktopNotifier, OpeningTheNotificationRunsItsCallback) {
    PrivateBus& bus = PrivateBus::shared();
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    NotificationService service(bus.address());
    ASSERT_TRUE(platform::MainLoop::runUntil([&] { return service.owned(); }, 5));
    int opened = 0;
    DesktopNotifier notifier;
    ASSERT_TRUE(notifier.show("新消息", "新片上线", [&] { ++opened; }));
    EXPECT_EQ(service.shown(), 1);
    service.click(1);
    EXPECT_TRUE(platform::MainLoop::runUntil([&] { return opened == 1; }, 5));
    service.click(1); // a second click on the same notification opens nothing more
    platform::MainLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(opened, 1);
}

TEST(DesktopNotifier, FailsSoftlyWithoutABusOrAService) {
    bool opened = false;
    {
        ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", nullptr);
        DesktopNotifier notifier;
        EXPECT_FALSE(notifier.show("新消息", "正文", [&] { opened = true; }));
    }
    PrivateBus& bus = PrivateBus::shared();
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
