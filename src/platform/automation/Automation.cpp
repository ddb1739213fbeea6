/*
 * Runs the automation commands an AutomationServer receives as JSON: handle looks up "cmd", first
 * among extraCommands_ and then in a fixed table, and the handler answers through its Reply with
 * an object whose "ok" tells success. Input goes through the shell as pointer, text and key
 * events, while dump, find and snapshot read the window's view tree and drawing. The gesture_ flag
 * allows one touch at a time, and delayed steps hold only a weak pointer, so an Automation that
 * has gone does nothing more from them. Idle waits are GLib sources listed in idleSources_ for the
 * destructor to remove.
 */
#include "platform/automation/Automation.h"

#include <cairo.h>
#include <cmath>
#include <glib.h>
#include <map>

#include "platform/automation/ViewTree.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/TimerQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/render/Renderer.h"
#include "platform/shell/AppWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace platform::automation {

using json = platform::Json;
using ui::Point;
using ui::View;

namespace {

json failure(const std::string& why) {
    return json{{"ok", false}, {"error", why}};
}

// "ok" is set last, so it overrides any "ok" already in fields.
json success(json fields = json::object()) {
    fields["ok"] = true;
    return fields;
}

// A number field of a request: its default when absent; false with the reason when it is not a
// number in [lo, hi].
bool numberField(const json& req, const char* key, double lo, double hi, double& out, std::string& error) {
    auto it = req.find(key);
    if (it == req.end()) return true;
    // Wrong type and out of range both fail: "duration": 90 against 0 to 60 gives "\"duration\"
    // must be a number from 0.000000 to 60.000000", since std::to_string prints six decimals.
    if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi)) {
        error = std::string("\"") + key + "\" must be a number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    out = it->get<double>();
    return true;
}

// A point field "[x, y]" in window points, inside the screen.
bool pointField(const json& req, const char* key, Point& out, std::string& error) {
    auto it = req.find(key);
    const Size screen{ui::Screen::mainScreen().width(), ui::Screen::mainScreen().height()};
    // Unlike numberField, an absent point is an error, as there is no default.
    if (it == req.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number()) {
        error = std::string("\"") + key + "\" must be [x, y]";
        return false;
    }
    out = {(*it)[0].get<double>(), (*it)[1].get<double>()};
    // Half-open bounds: on a screen 320 wide, x 319.5 is accepted and 320 is refused.
    if (!(out.x >= 0 && out.x < screen.width && out.y >= 0 && out.y < screen.height)) {
        error = std::string("\"") + key + "\" is off the screen";
        return false;
    }
    return true;
}

Point lerp(Point a, Point b, double t) {
    // t 0 gives a, 1 gives b, 0.5 the midpoint; drag steps t through i/steps.
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo's PNG writer calls this for each chunk; each chunk is appended to the std::string
    // given as closure, and the append never reports a failure.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::shared_ptr<Automation> Automation::create(std::shared_ptr<ui::Window> window, shell::AppWindow& shell) {
    // Made only as a shared_ptr, since listen and the delayed steps rely on weak_from_this, which
    // is empty for an object no shared_ptr owns.
    return std::shared_ptr<Automation>(new Automation(std::move(window), shell));
}

Automation::Automation(std::shared_ptr<ui::Window> window, shell::AppWindow& shell)
    : window_(std::move(window)), shell_(shell) {}

Automation::~Automation() {
    // The server goes first so no request reaches a half-destroyed object; removing each idle
    // source runs its destroy notify, which deletes its Wait.
    server_.reset();
    for (unsigned id : idleSources_)
        g_source_remove(id);
    // A gesture still under way is cancelled in the window, so no finger stays down.
    if (gesture_) window_->touchCancel();
}

bool Automation::listen(const std::string& path, std::string* error) {
    std::weak_ptr<Automation> weak = weak_from_this();
    server_ = std::make_unique<AutomationServer>([weak](const json& request, Reply reply) {
        // Requests that arrive once the Automation has gone get a failure answer.
        if (auto self = weak.lock())
            self->handle(request, std::move(reply));
        else
            reply(failure("the program is ending"), nullptr);
    });
    return server_->listen(path, error);
}

const std::string& Automation::socketPath() const {
    // A static empty string keeps the returned reference valid when there is no server.
    static const std::string none;
    return server_ ? server_->path() : none;
}

void Automation::handle(const json& request, Reply reply) {
    using Command = void (Automation::*)(const json&, Reply);
    static const std::map<std::string, Command> commands{
        {"tap", &Automation::tap},         {"drag", &Automation::drag},         {"type", &Automation::type},
        {"key", &Automation::key},         {"back", &Automation::back},         {"dump", &Automation::dump},
        {"find", &Automation::find},       {"snapshot", &Automation::snapshot}, {"idle", &Automation::idle},
        {"advance", &Automation::advance}, {"info", &Automation::info},         {"quit", &Automation::quit},
        {"active", &Automation::active},   {"clock", &Automation::clock}};
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return reply(failure("a request needs \"cmd\""), nullptr);
    // Extra commands are looked up first, so one registered under a built-in name replaces it.
    if (auto extra = extraCommands_.find(cmd->get<std::string>()); extra != extraCommands_.end())
        return extra->second(request, std::move(reply));
    auto it = commands.find(cmd->get<std::string>());
    if (it == commands.end())
        return reply(failure("unknown command \"" + cmd->get<std::string>() + "\""), nullptr);
    (this->*(it->second))(request, std::move(reply));
}

// Collects every reason the program is not yet idle, empty when there is none; idle polls it.
std::vector<std::string> Automation::busyReasons(double horizon) const {
    std::vector<std::string> reasons;
    if (busyReason)
        if (auto why = busyReason()) reasons.push_back(*why);
    if (MainLoop::hasPostedWork()) reasons.push_back("work posted to the main queue");
    // Only a timer due within horizon seconds counts: with horizon 0.5, one due in 0.3 s is busy
    // and one due in 2 s is not; an overdue one counts too.
    if (auto due = TimerQueue::instance().nextDeadline(); due && *due - Clock::now() <= horizon)
        reasons.push_back("a timer due within " + std::to_string(horizon) + " s");
    if (auto n = net::HttpRequest::pendingPageRequests(); n > 0)
        reasons.push_back(std::to_string(n) + " request(s) under way");
    if (gesture_ || window_->isTracking()) reasons.push_back("a finger on the screen");
    return reasons;
}

// Answers the failure itself through reply, so a caller that gets false only returns.
bool Automation::startGesture(Reply& reply) {
    if (gesture_ || window_->isTracking()) {
        reply(failure("another touch is under way"), nullptr);
        return false;
    }
    gesture_ = true;
    return true;
}

void Automation::tap(const json& req, Reply reply) {
    std::string error;
    if (req.contains("at")) {
        Point p;
        if (!pointField(req, "at", p, error)) return reply(failure(error), nullptr);
        auto hit = window_->hitTest(p);
        return tapAt(p, hit ? hit->className() : "", std::move(reply));
    }
    Selector selector;
    if (!Selector::fromJson(req, selector, &error)) return reply(failure(error), nullptr);
    // Layout first so frames and visibility reflect pending changes.
    window_->layoutIfNeeded();
    auto views = findVisible(*window_, selector);
    // index picks among the visible matches in findVisible's order; past the end, the answer tells
    // how many were found.
    if (selector.index >= views.size())
        return reply(failure("no view on screen with " + selector.describe() + " (" +
                             std::to_string(views.size()) + " found)"),
                     nullptr);
    auto target = views[selector.index];
    const ui::Rect area = *visibleRect(*target);
    const Point p{area.midX(), area.midY()};
    // A person touches what shows at that point: a view drawn over the target takes the tap.
    auto hit = window_->hitTest(p);
    // The tap reaches when what is hit is the target, inside it, or a view that contains it, such
    // as a button around a target label.
    const bool reaches =
        hit && (hit == target || hit->isDescendantOf(target.get()) || target->isDescendantOf(hit.get()));
    if (!reaches)
        return reply(failure(selector.describe() + " is covered by " + (hit ? hit->className() : "nothing")),
                     nullptr);
    tapAt(p, hit->className(), std::move(reply));
}

void Automation::tapAt(Point p, std::string hit, Reply reply) {
    if (!startGesture(reply)) return;
    // The finger goes down now; on a running clock the lift comes after kTapSeconds, and the
    // answer only then.
    shell_.pointerDown(p.x, p.y);
    // A stopped clock would hold the finger down until someone advanced it, and this connection
    // answers in order: the finger lifts at once, on the same instant of the clock.
    if (Clock::isManual()) {
        gesture_ = false;
        shell_.pointerUp(p.x, p.y);
        return reply(success({{"at", {p.x, p.y}}, {"hit", hit}, {"held", 0}}), nullptr);
    }
    std::weak_ptr<Automation> weak = weak_from_this();
    dispatch::after(kTapSeconds, [weak, p, hit, reply] {
        auto self = weak.lock();
        if (!self) return;
        self->gesture_ = false;
        self->shell_.pointerUp(p.x, p.y);
        reply(success({{"at", {p.x, p.y}}, {"hit", hit}}), nullptr);
    });
}

void Automation::drag(const json& req, Reply reply) {
    std::string error;
    Point from, to;
    double duration = 0.3, hold = 0;
    // Defaults: 0.3 s of movement and no hold at the end.
    if (!pointField(req, "from", from, error) || !pointField(req, "to", to, error) ||
        !numberField(req, "duration", 0, 60, duration, error) ||
        !numberField(req, "hold", 0, 60, hold, error))
        return reply(failure(error), nullptr);
    // A drag moves with the clock; on a stopped one it would wait for ever, holding this connection.
    if (Clock::isManual() && duration + hold > 0)
        return reply(failure("the clock is manual: a drag moves with the clock, so let it run first "
                             "({\"cmd\":\"clock\",\"manual\":false})"),
                     nullptr);
    if (!startGesture(reply)) return;
    // At least two moves; with duration 0 both are due at once, the second on to.
    const int steps = std::max(2, static_cast<int>(std::ceil(duration * kDragRate)));
    shell_.pointerDown(from.x, from.y);
    std::weak_ptr<Automation> weak = weak_from_this();
    for (int i = 1; i <= steps; ++i) {
        // Step i of steps lies at i/steps of the way, so the last move lands exactly on to and the
        // first is already past from.
        const Point p = lerp(from, to, static_cast<double>(i) / steps);
        dispatch::after(duration * i / steps, [weak, p] {
            // A move that finds gesture_ cleared is dropped.
            if (auto self = weak.lock(); self && self->gesture_) self->shell_.pointerMove(p.x, p.y);
        });
    }
    // The finger lifts at to after the movement plus the hold, and the answer waits for it.
    dispatch::after(duration + hold, [weak, to, reply] {
        auto self = weak.lock();
        if (!self) return;
        self->gesture_ = false;
        self->shell_.pointerUp(to.x, to.y);
        reply(success(), nullptr);
    });
}

void Automation::type(const json& req, Reply reply) {
    auto text = req.find("text");
    if (text == req.end() || !text->is_string()) return reply(failure("\"text\" must be a text"), nullptr);
    // Text needs a focused field; the shell then types it as key input.
    if (!window_->firstResponder()) return reply(failure("no field has the focus"), nullptr);
    shell_.typeText(text->get<std::string>());
    reply(success(), nullptr);
}

void Automation::key(const json& req, Reply reply) {
    auto name = req.find("key");
    const std::string key = name != req.end() && name->is_string() ? name->get<std::string>() : "";
    // The volume buttons are on the device, not on the keyboard of a text field.
    if (key == "volume-up" || key == "volume-down") {
        shell_.pressVolumeButton(key == "volume-up");
        return reply(success(), nullptr);
    }
    // The key name is checked before the focus, so a bad name is reported even with no field
    // focused.
    if (key != "backspace" && key != "return")
        return reply(failure("\"key\" must be \"backspace\", \"return\", \"volume-up\" or \"volume-down\""),
                     nullptr);
    if (!window_->firstResponder()) return reply(failure("no field has the focus"), nullptr);
    if (key == "backspace")
        shell_.typeBackspace();
    else
        shell_.typeReturn();
    reply(success(), nullptr);
}

void Automation::back(const json&, Reply reply) {
    window_->layoutIfNeeded();
    // A screen's own back button, named "back", comes before the navigation bar's.
    Selector named;
    named.identifier = "back";
    std::shared_ptr<View> button;
    // Only the first visible view named "back" is used.
    if (auto views = findVisible(*window_, named); !views.empty()) button = views.front();
    if (!button) {
        Selector bars;
        bars.className = "NavigationBar";
        // When several navigation bars show a visible back button, the last one found wins, as
        // each overwrites button.
        for (const auto& v : findVisible(*window_, bars)) {
            auto* bar = dynamic_cast<ui::NavigationBar*>(v.get());
            if (bar->backButton() && visibleRect(*bar->backButton())) button = bar->backButton();
        }
    }
    if (!button) return reply(failure("no back button on screen"), nullptr);
    // Unlike tap with a selector, nothing checks what covers the button: whatever is hit at its
    // centre takes the tap.
    const ui::Rect area = *visibleRect(*button);
    const Point p{area.midX(), area.midY()};
    auto hit = window_->hitTest(p);
    tapAt(p, hit ? hit->className() : "", std::move(reply));
}

std::string Automation::visibleScreen() const {
    ui::ViewController* vc = window_->rootViewController().get();
    // Follows a presented controller first, then a navigation controller's top, at most 64 steps
    // so a cycle cannot loop for ever.
    for (int guard = 0; vc && guard < 64; ++guard) {
        if (auto presented = vc->presentedViewController()) {
            vc = presented.get();
        } else if (auto* nav = dynamic_cast<ui::NavigationController*>(vc); nav && nav->topViewController()) {
            vc = nav->topViewController();
        } else {
            break;
        }
    }
    return vc ? vc->className() : "";
}

void Automation::dump(const json& req, Reply reply) {
    // "visible" defaults to false, so the whole tree is dumped.
    const bool visibleOnly = req.value("visible", false);
    window_->layoutIfNeeded();
    reply(success({{"screen", visibleScreen()}, {"tree", dumpTree(*window_, visibleOnly)}}), nullptr);
}

void Automation::find(const json& req, Reply reply) {
    std::string error;
    Selector selector;
    if (!Selector::fromJson(req, selector, &error)) return reply(failure(error), nullptr);
    window_->layoutIfNeeded();
    json views = json::array();
    for (const auto& v : findVisible(*window_, selector)) {
        json node = dumpTree(*v, true);
        // Each match is reported alone, its subtree dropped.
        node.erase("children");
        views.push_back(std::move(node));
    }
    reply(success({{"views", std::move(views)}}), nullptr);
}

void Automation::snapshot(const json& req, Reply reply) {
    std::string error;
    double scale = Device::current().scale();
    // The device scale is the default; an explicit one must lie from 0.25 to 4.
    if (!numberField(req, "scale", 0.25, 4, scale, error)) return reply(failure(error), nullptr);
    std::optional<std::string> path;
    if (auto it = req.find("path"); it != req.end()) {
        if (!it->is_string() || !g_path_is_absolute(it->get<std::string>().c_str()))
            return reply(failure("\"path\" must be an absolute file name"), nullptr);
        path = it->get<std::string>();
    }
    const Size screen{ui::Screen::mainScreen().width(), ui::Screen::mainScreen().height()};
    // Points times scale, rounded: a 375 by 667 screen at scale 2 gives 750 by 1334, at 0.25 it
    // gives 94 by 167.
    const int width = static_cast<int>(std::lround(screen.width * scale));
    const int height = static_cast<int>(std::lround(screen.height * scale));
    render::Bitmap bitmap(width, height);
    cairo_t* cr = cairo_create(bitmap.surface());
    // Scaling the context lets drawScreen draw in window points.
    cairo_scale(cr, scale, scale);
    shell_.drawScreen(cr);
    cairo_destroy(cr);
    std::string png;
    if (cairo_surface_write_to_png_stream(bitmap.surface(), appendPng, &png) != CAIRO_STATUS_SUCCESS)
        return reply(failure("cannot make the PNG"), nullptr);
    json answer{{"width", width}, {"height", height}};
    if (path) {
        GError* err = nullptr;
        // A failed write reports GLib's message and frees the error.
        if (!g_file_set_contents(path->c_str(), png.data(), static_cast<gssize>(png.size()), &err)) {
            std::string why = err ? err->message : "cannot write";
            if (err) g_error_free(err);
            return reply(failure(why), nullptr);
        }
        answer["path"] = *path;
    } else {
        // Without a path the PNG comes back inline, base64 encoded.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
        answer["png"] = encoded;
        g_free(encoded);
    }
    reply(success(std::move(answer)), nullptr);
}

void Automation::idle(const json& req, Reply reply) {
    std::string error;
    // Defaults: wait up to 10 s, count timers due within 0.5 s, and need 0.1 s without any reason.
    double timeout = 10, horizon = 0.5, quiet = 0.1;
    if (!numberField(req, "timeout", 0, 600, timeout, error) ||
        !numberField(req, "horizon", 0, 60, horizon, error) ||
        !numberField(req, "quiet", 0, 10, quiet, error))
        return reply(failure(error), nullptr);
    // Checked on real time from a GLib source of its own, which no timer of the program sees.
    struct Wait {
        std::weak_ptr<Automation> owner;
        Reply reply;
        gint64 deadline;
        gint64 quietFor;
        double horizon;
        gint64 quietSince = -1;
        unsigned source = 0;
    };
    // The Wait lives on the heap and belongs to the GLib source: the destroy notify deletes it
    // however the source goes.
    auto* wait = new Wait{weak_from_this(), std::move(reply), g_get_monotonic_time() + gint64(timeout * 1e6),
                          gint64(quiet * 1e6), horizon};
    auto check = [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        auto self = w->owner.lock();
        if (!self) return G_SOURCE_REMOVE;
        const gint64 now = g_get_monotonic_time();
        auto reasons = self->busyReasons(w->horizon);
        if (!reasons.empty()) {
            // Any reason restarts the quiet time, so settling needs quietFor of unbroken calm:
            // with quiet 0.1 and checks every 10 ms, about ten checks in a row with no reason.
            w->quietSince = -1;
        } else if (w->quietSince < 0) {
            w->quietSince = now;
        }
        const bool settled = w->quietSince >= 0 && now - w->quietSince >= w->quietFor;
        // With timeout 0 the first check decides: it settles only when quiet is also 0, otherwise
        // it fails with that check's reasons.
        if (!settled && now < w->deadline) return G_SOURCE_CONTINUE;
        // Forgotten before removal so the destructor does not remove this source a second time.
        self->idleSources_.erase(w->source);
        if (settled)
            w->reply(success(), nullptr);
        else
            w->reply(json{{"ok", false}, {"error", "not idle in time"}, {"busy", reasons}}, nullptr);
        return G_SOURCE_REMOVE;
    };
    // Polled every 10 ms; source is stored only after the call, which is in time because GLib runs
    // the first check on a later turn of the loop.
    wait->source = g_timeout_add_full(G_PRIORITY_DEFAULT, 10, check, wait,
                                      [](gpointer data) { delete static_cast<Wait*>(data); });
    idleSources_.insert(wait->source);
}

void Automation::advance(const json& req, Reply reply) {
    std::string error;
    double seconds = 0;
    if (!numberField(req, "seconds", 0, 3600, seconds, error)) return reply(failure(error), nullptr);
    // On a manual clock the time moves at once and the answer is immediate; otherwise the answer
    // waits that many running seconds.
    if (Clock::isManual()) {
        Clock::advance(seconds);
        return reply(success(), nullptr);
    }
    dispatch::after(seconds, [reply] { reply(success(), nullptr); });
}

void Automation::info(const json&, Reply reply) {
    const Size screen{ui::Screen::mainScreen().width(), ui::Screen::mainScreen().height()};
    reply(success({{"screen", {screen.width, screen.height}},
                   {"scale", Device::current().scale()},
                   {"visible", visibleScreen()},
                   {"manualClock", Clock::isManual()}}),
          nullptr);
}

// {"active": false} takes the focus from the window as another window would; true gives it back.
// The application resigns or becomes active at once, with or without a window manager.
void Automation::active(const json& req, Reply reply) {
    auto it = req.find("active");
    if (it == req.end() || !it->is_boolean())
        return reply(failure("\"active\" must be true or false"), nullptr);
    shell_.setFocusedAsTold(it->get<bool>());
    reply(success(), nullptr);
}

// {"manual": true} stops the program's clock where it is, for "advance" to move; false lets it run.
void Automation::clock(const json& req, Reply reply) {
    auto it = req.find("manual");
    if (it == req.end() || !it->is_boolean()) return reply(failure("\"manual\" must be true or false"), nullptr);
    // Manual mode freezes the clock at its present reading, so time does not jump when it stops.
    if (it->get<bool>())
        Clock::useManual(Clock::now());
    else
        Clock::useSystem();
    reply(success(), nullptr);
}

void Automation::quit(const json&, Reply reply) {
    std::weak_ptr<Automation> weak = weak_from_this();
    // The answer is handed a callable that calls onQuit only if the Automation is still there and
    // onQuit is set.
    reply(success(), [weak] {
        if (auto self = weak.lock(); self && self->onQuit) self->onQuit();
    });
}

} // namespace platform::automation
