// Runs the program itself as a child process with its automation socket and acts on it as a person
// does: taps, drags, typing, the back button; reads what is on screen as a tree of views and as a
// picture. End-to-end tests use it against a demo operator:
//
//   support::AppDriver app({.configHost = op.configBase(), .backendHost = op.backendBase()});
//   ASSERT_TRUE(app.start()) << app.lastError();
//   ASSERT_TRUE(app.waitFor([](const ViewNode& t) { return t.withText("首页"); }));
//   app.tapText("首页");
//   app.waitIdle();
//   auto picture = app.snapshot();
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/foundation/Json.h"
#include "support/TempDir.h"

namespace platform::ui {
class Image;
}

namespace support {

// One view of a dumped tree: what the automation channel tells of it.
struct ViewNode {
    std::string className;
    double x = 0, y = 0, width = 0, height = 0; // frame in window points
    std::optional<std::string> text, image, identifier, controller, placeholder;
    bool hidden = false, enabled = true, selected = false;
    int tag = 0;
    std::optional<double> value; // a slider's position, where its thumb is drawn
    std::vector<ViewNode> children;

    static ViewNode fromJson(const platform::Json& node);

    // This node and its descendants (depth first) for which `pred` holds.
    std::vector<const ViewNode*> findAll(const std::function<bool(const ViewNode&)>& pred) const;
    const ViewNode* find(const std::function<bool(const ViewNode&)>& pred) const;
    const ViewNode* withText(const std::string& text) const;
    const ViewNode* withClass(const std::string& className) const;
    const ViewNode* withIdentifier(const std::string& identifier) const;
    std::vector<const ViewNode*> allOfClass(const std::string& className) const;
    // Every text in the tree, depth first.
    std::vector<std::string> texts() const;
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
};

class AppDriver {
  public:
    struct Options {
        std::string configHost;
        std::string backendHost;
        std::string network = "wifi";
        bool tablet = false;
        bool headless = true;
        // Empty: a temporary folder of the driver's own.
        std::string dataDir;
        std::vector<std::string> extraArgs;
        // Empty: $TAVEX_PROGRAM, else the program built beside the tests.
        std::string program;
    };

    explicit AppDriver(Options options);
    // Ends the program (a termination signal, then a kill if it lingers) and removes its folder.
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // Starts the program and waits until its socket answers; false with lastError() if not.
    bool start(double timeoutSeconds = 60);
    const std::string& lastError() const { return error_; }
    // What the program wrote to its standard output and error so far.
    std::string output() const;
    const std::string& dataDir() const { return dataDir_; }
    pid_t pid() const { return pid_; }

    // One request and its answer; an answer {"ok":false,"error":...} when the program does not
    // answer in time or has gone.
    platform::Json request(const platform::Json& req, double timeoutSeconds = 60);
    // The request answered with "ok" true; otherwise lastError() says why.
    bool ok(const platform::Json& req, double timeoutSeconds = 60);

    bool waitIdle(double timeoutSeconds = 60);
    // The tree on screen now (hidden views left out unless `all`) and the screen shown.
    ViewNode dump(bool all = false);
    std::string screen();
    // Waits (idle, then looks) until `pred` holds for the tree on screen; false on time-out.
    bool waitFor(const std::function<bool(const ViewNode&)>& pred, double timeoutSeconds = 60);

    bool tapText(const std::string& text, size_t index = 0);
    bool tapIdentifier(const std::string& identifier, size_t index = 0);
    bool tapAt(double x, double y);
    bool drag(double fromX, double fromY, double toX, double toY, double seconds = 0.3, double hold = 0);
    bool type(const std::string& text);
    bool back();
    // The screen as a picture (at the device's scale), through a file in the data folder.
    std::shared_ptr<platform::ui::Image> snapshot();

    // Waits for the program to end by itself: its exit status, or nothing on time-out.
    std::optional<int> waitForExit(double timeoutSeconds);
    bool running();

  private:
    bool connect();
    Options options_;
    std::unique_ptr<TempDir> ownDir_;
    std::string dataDir_;
    std::string socketPath_;
    std::string logPath_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffered_;
    std::string error_;
    int snapshots_ = 0;
    std::optional<int> exitStatus_;
};

} // namespace support
