/*
 * Shows libnotify desktop notifications and keeps one Entry per notification in a list owned by
 * the notifier. Each entry's address is the user data of its notification's "default" action and
 * "closed" signal. Those handlers never free anything: they only run the callback once and mark
 * the entry done. prune(), run at the next show(), and the destructor later disconnect the
 * handlers and drop the notification. show() first needs a named session bus, and it initialises
 * libnotify once on the first call that gets that far.
 */
#include "platform/push/DesktopNotifier.h"

#include <cstdio>
#include <glib.h>
#include <list>
#include <memory>
#include <libnotify/notify.h>

namespace platform::push {

namespace {

// Only where a session bus is named: asking GLib for one elsewhere may start a bus of its own.
bool sessionBusNamed() {
    // g_getenv gives null when the variable is unset; an empty value counts as unnamed too.
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

} // namespace

struct DesktopNotifier::Shown {
    struct Entry {
        NotifyNotification* notification = nullptr;
        std::function<void()> onOpen;
        bool done = false;
    };
    // Entries sit behind unique_ptr so their addresses stay fixed, because the signal handlers
    // hold raw pointers to them.
    std::list<std::unique_ptr<Entry>> entries;

    // Inside a signal of the notification itself it is only marked done; show() and the
    // destructor let go of what is done.
    static void finish(Entry* entry) {
        // Clearing onOpen releases what the callback captured at once. A later signal on the same
        // entry, such as "closed" after the action, then finds nothing to run.
        entry->onOpen = nullptr;
        entry->done = true;
    }
    void prune() {
        for (auto it = entries.begin(); it != entries.end();) {
            Entry* e = it->get();
            // The iterator moves past the entry before forget() erases that element.
            ++it;
            if (e->done) forget(e);
        }
    }
    void forget(Entry* entry) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Only the matching element is touched; a pointer not in the list is ignored.
            if (it->get() != entry) continue;
            // Disconnecting before the unref means no handler can still fire with a pointer to the
            // erased entry.
            g_signal_handlers_disconnect_by_data(entry->notification, entry);
            g_object_unref(entry->notification);
            entries.erase(it);
            return;
        }
    }
};

DesktopNotifier::DesktopNotifier() : shown_(new Shown) {}

DesktopNotifier::~DesktopNotifier() {
    // Each entry is forgotten, so its handlers are disconnected; this is what keeps callbacks from
    // running after destruction.
    while (!shown_->entries.empty())
        shown_->forget(shown_->entries.front().get());
    delete shown_;
}

std::string DesktopNotifier::fitText(const std::string& text, std::size_t maxChars) {
    // Invalid byte sequences are replaced; the GLib copy is freed right after it is copied.
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    // Counts characters, not bytes. For "héllo" with maxChars 3, the cut falls before the fourth
    // character, which gives "hél…": maxChars characters plus the ellipsis.
    if (static_cast<std::size_t>(g_utf8_strlen(out.c_str(), -1)) <= maxChars) return out;
    const char* end = g_utf8_offset_to_pointer(out.c_str(), static_cast<glong>(maxChars));
    return out.substr(0, static_cast<std::size_t>(end - out.c_str())) + "…";
}

bool DesktopNotifier::show(const std::string& title, const std::string& body, std::function<void()> onOpen) {
    // Entries finished since the last call are released before anything new is added.
    shown_->prune();
    if (!sessionBusNamed()) return false;
    if (!initialised_) {
        // Another part of the process may already have initialised libnotify. initialised_ then
        // skips both checks on later calls.
        if (!notify_is_initted() && !notify_init("tavex")) return false;
        initialised_ = true;
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    if (!n) return false;
    auto entry = std::make_unique<Shown::Entry>();
    entry->notification = n;
    entry->onOpen = std::move(onOpen);
    Shown::Entry* raw = entry.get();
    notify_notification_add_action(
        n, "default", "打开",
        [](NotifyNotification*, char*, gpointer data) {
            auto* e = static_cast<Shown::Entry*>(data);
            // The callback is moved out before finish() clears onOpen, so it still runs exactly
            // once.
            auto open = std::move(e->onOpen);
            Shown::finish(e);
            if (open) open();
        },
        raw, nullptr);
    g_signal_connect(n, "closed", G_CALLBACK(+[](NotifyNotification*, gpointer data) {
                         Shown::finish(static_cast<Shown::Entry*>(data));
                     }),
                     raw);
    // Stored before showing, so that forget() on the failure path finds it.
    shown_->entries.push_back(std::move(entry));
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        std::fprintf(stderr, "tavex: no desktop notification: %s\n", error ? error->message : "unknown");
        if (error) g_error_free(error);
        // On failure the entry goes at once and its callback never runs.
        shown_->forget(raw);
        return false;
    }
    return true;
}

} // namespace platform::push
