// The program's automation channel: acts on the window as a person would (taps, drags, typing,
// the back button) and shows what is on screen (the view tree, a PNG picture), through the
// requests of an AutomationServer. Touches go through the same path as the desktop window's
// pointer and are spread over the run loop's clock; "idle" waits until nothing is left to do soon.
//
//   {"cmd":"tap","text":"首页"}          {"cmd":"drag","from":[160,200],"to":[160,420],"duration":0.5}
//   {"cmd":"idle","timeout":10}          {"cmd":"dump"}          {"cmd":"snapshot","path":"/tmp/s.png"}
//   {"cmd":"clock","manual":true}        then {"cmd":"advance","seconds":0.2} moves the program's time
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/automation/AutomationServer.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
class Window;
} // namespace platform::ui
namespace platform::shell {
class AppWindow;
}

namespace platform::automation {

class Automation : public std::enable_shared_from_this<Automation> {
  public:
    static std::shared_ptr<Automation> create(std::shared_ptr<ui::Window> window, shell::AppWindow& shell);
    ~Automation();

    // Serves requests on a Unix socket at `path`; false with the reason when it cannot.
    bool listen(const std::string& path, std::string* error);
    const std::string& socketPath() const;

    // What else keeps the program busy (its launch, say): a reason, or nothing when it is not.
    std::function<std::optional<std::string>()> busyReason;
    // Runs after the answer to "quit" has gone out.
    std::function<void()> onQuit;
    // A command of the program's own, answered by `command` (which calls its reply exactly once).
    using Command = std::function<void(const platform::Json& request, AutomationServer::Reply reply)>;
    void addCommand(const std::string& name, Command command) { extraCommands_[name] = std::move(command); }

    // Answers one request, at once or when the action has run (`reply` is called exactly once).
    void handle(const platform::Json& request, AutomationServer::Reply reply);
    // Why the program is not idle, looking `horizon` seconds ahead on the clock for timers; empty
    // when it is.
    std::vector<std::string> busyReasons(double horizon) const;

    // How long a tap holds the finger down, on the clock.
    static constexpr double kTapSeconds = 0.05;
    // Finger movements per second of a drag.
    static constexpr double kDragRate = 60;

  private:
    std::map<std::string, Command> extraCommands_;
    Automation(std::shared_ptr<ui::Window> window, shell::AppWindow& shell);
    using Reply = AutomationServer::Reply;
    void tap(const platform::Json& req, Reply reply);
    void tapAt(ui::Point p, std::string hit, Reply reply);
    void drag(const platform::Json& req, Reply reply);
    void type(const platform::Json& req, Reply reply);
    void key(const platform::Json& req, Reply reply);
    void back(const platform::Json& req, Reply reply);
    void dump(const platform::Json& req, Reply reply);
    void find(const platform::Json& req, Reply reply);
    void snapshot(const platform::Json& req, Reply reply);
    void idle(const platform::Json& req, Reply reply);
    void advance(const platform::Json& req, Reply reply);
    void info(const platform::Json& req, Reply reply);
    void quit(const platform::Json& req, Reply reply);
    void active(const platform::Json& req, Reply reply);
    void clock(const platform::Json& req, Reply reply);
    bool startGesture(Reply& reply);
    std::string visibleScreen() const;

    std::shared_ptr<ui::Window> window_;
    shell::AppWindow& shell_;
    std::unique_ptr<AutomationServer> server_;
    bool gesture_ = false;
    std::set<unsigned> idleSources_;
};

} // namespace platform::automation
