/*
 * Runs the program as a child process and drives it over a Unix socket, and turns the view trees
 * it sends back into ViewNode trees. The constructor picks the data folder and derives the socket
 * and log paths from it, start spawns the program with both output streams sent to the log and
 * then connects, and every request writes one JSON line and reads one JSON line back. Bytes read
 * past an answer's newline stay in buffered_ for the next request. The last failure's text is kept
 * in error_, and the destructor ends a child that is still running.
 */
#include "support/AppDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ui/Image.h"

// posix_spawn needs the parent's environment passed to it explicitly, so the child gets the same
// variables.
extern char** environ;

namespace support {

using json = platform::Json;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Clamped at 0 once the deadline has passed, because a negative timeout makes poll wait forever.
int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// TAVEX_PROGRAM wins if it is set and not empty, then the compiled-in path, then the bare name.
// posix_spawn uses the path as given and does not search PATH.
std::string defaultProgram() {
    if (const char* p = std::getenv("TAVEX_PROGRAM"); p && *p) return p;
#ifdef TAVEX_PROGRAM_PATH
    return TAVEX_PROGRAM_PATH;
#else
    return "tavex";
#endif
}

} // namespace

// Missing or mistyped keys keep their defaults: visible, enabled, not selected and tag 0. The
// frame is read only from an array of exactly four numbers, and the text fields only from strings.
// Children are parsed recursively in order.
ViewNode ViewNode::fromJson(const json& node) {
    ViewNode n;
    n.className = node.value("class", "");
    if (auto f = node.find("frame"); f != node.end() && f->is_array() && f->size() == 4) {
        n.x = (*f)[0];
        n.y = (*f)[1];
        n.width = (*f)[2];
        n.height = (*f)[3];
    }
    auto text = [&node](const char* key, std::optional<std::string>& into) {
        if (auto it = node.find(key); it != node.end() && it->is_string()) into = it->get<std::string>();
    };
    text("text", n.text);
    text("image", n.image);
    text("identifier", n.identifier);
    text("controller", n.controller);
    text("placeholder", n.placeholder);
    n.hidden = node.value("hidden", false);
    n.enabled = node.value("enabled", true);
    n.selected = node.value("selected", false);
    n.tag = node.value("tag", 0);
    if (auto v = node.find("value"); v != node.end() && v->is_number()) n.value = v->get<double>();
    if (auto c = node.find("children"); c != node.end() && c->is_array())
        for (const auto& child : *c)
            n.children.push_back(fromJson(child));
    return n;
}

// Walks the tree depth first, parent before children, collecting every match. The pointers stay
// valid only while this tree lives.
std::vector<const ViewNode*> ViewNode::findAll(const std::function<bool(const ViewNode&)>& pred) const {
    std::vector<const ViewNode*> out;
    std::function<void(const ViewNode&)> walk = [&](const ViewNode& n) {
        if (pred(n)) out.push_back(&n);
        for (const auto& c : n.children)
            walk(c);
    };
    walk(*this);
    return out;
}

// Returns the first match in the same depth-first order, checking this node before its children,
// or null if nothing matches.
const ViewNode* ViewNode::find(const std::function<bool(const ViewNode&)>& pred) const {
    if (pred(*this)) return this;
    for (const auto& c : children)
        if (auto* hit = c.find(pred)) return hit;
    return nullptr;
}

// text is optional, so a node without text never matches, not even for an empty string.
const ViewNode* ViewNode::withText(const std::string& t) const {
    return find([&t](const ViewNode& n) { return n.text == t; });
}

const ViewNode* ViewNode::withClass(const std::string& c) const {
    return find([&c](const ViewNode& n) { return n.className == c; });
}

const ViewNode* ViewNode::withIdentifier(const std::string& id) const {
    return find([&id](const ViewNode& n) { return n.identifier == id; });
}

std::vector<const ViewNode*> ViewNode::allOfClass(const std::string& c) const {
    return findAll([&c](const ViewNode& n) { return n.className == c; });
}

// Nodes with absent or empty text are skipped, and the rest come in tree order.
std::vector<std::string> ViewNode::texts() const {
    std::vector<std::string> out;
    for (const auto* n : findAll([](const ViewNode& n) { return n.text && !n.text->empty(); }))
        out.push_back(*n->text);
    return out;
}

// With no data folder given, a temporary one is made and kept in ownDir_ for the driver's
// lifetime. The program's own data goes in its app subfolder.
AppDriver::AppDriver(Options options) : options_(std::move(options)) {
    if (options_.dataDir.empty()) {
        ownDir_ = std::make_unique<TempDir>("tavex-e2e");
        dataDir_ = ownDir_->path();
    } else {
        dataDir_ = options_.dataDir;
    }
    if (options_.program.empty()) options_.program = defaultProgram();
    socketPath_ = dataDir_ + "/automation.sock";
    logPath_ = dataDir_ + "/program.log";
}

// A child that has not yet been reaped gets SIGTERM and ten seconds to exit. After that it gets
// SIGKILL and a blocking wait, so it is never left unreaped.
AppDriver::~AppDriver() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0 && !exitStatus_) {
        kill(pid_, SIGTERM);
        if (!waitForExit(10)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

bool AppDriver::start(double timeoutSeconds) {
    std::vector<std::string> args{options_.program, "--data-dir", dataDir_ + "/app", "--automation",
                                  socketPath_,      "--network",  options_.network};
    if (!options_.configHost.empty()) args.insert(args.end(), {"--config-host", options_.configHost});
    if (!options_.backendHost.empty()) args.insert(args.end(), {"--backend-host", options_.backendHost});
    if (options_.tablet) args.push_back("--tablet");
    if (options_.headless) args.push_back("--headless");
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    // argv points into the strings of args, so args must outlive the spawn call.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptor 1 becomes the log, opened for appending, and descriptor 2 is made a
    // copy of it, so both streams go to the log.
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawn(&pid_, options_.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start " + options_.program + ": " + std::strerror(rc);
        return false;
    }
    const auto begin = Clock::now();
    // Every 20 ms it first checks whether the child has exited, which ends the wait with the log's
    // contents. Otherwise it tries to connect, and the first connection that succeeds returns
    // true.
    while (secondsSince(begin) < timeoutSeconds) {
        if (!running()) {
            error_ =
                "the program ended (status " + std::to_string(exitStatus_.value_or(-1)) + "): " + output();
            return false;
        }
        if (connect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "the automation socket did not answer in time: " + output();
    return false;
}

bool AppDriver::connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed, and copying at most one byte less than sun_path leaves its terminating zero
    // in place.
    std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// Reads the whole log, so failure messages carry everything the program printed.
std::string AppDriver::output() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every failure is stored in error_ and also returned as an answer with ok false, so callers can
// check "ok" the same way for both. The timeout covers sending and receiving together.
json AppDriver::request(const json& req, double timeoutSeconds) {
    auto fail = [this](const std::string& why) {
        error_ = why;
        return json{{"ok", false}, {"error", why}};
    };
    if (fd_ < 0) return fail("not connected");
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    const std::string line = req.dump() + "\n";
    for (size_t sent = 0; sent < line.size();) {
        // Partial sends are continued and interrupted ones retried. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::string("cannot send: ") + std::strerror(errno));
        sent += static_cast<size_t>(n);
    }
    size_t newline;
    // Reads until the buffer holds a newline, polling for the time left before the deadline. Data
    // that arrived with an earlier answer may already be buffered.
    while ((newline = buffered_.find('\n')) == std::string::npos) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(end));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return fail("no answer to " + req.dump() + " in time");
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("the program closed the connection: " + output());
        buffered_.append(chunk, static_cast<size_t>(n));
    }
    // Only the first line is parsed, without exceptions, and everything after its newline stays
    // buffered for the next request.
    json answer = json::parse(buffered_.substr(0, newline), nullptr, false);
    buffered_.erase(0, newline + 1);
    if (answer.is_discarded()) return fail("an answer that is not JSON");
    // A refusal records its error text, or "refused" if it has none, but the answer is still
    // returned to the caller.
    if (!answer.value("ok", false)) error_ = answer.value("error", "refused");
    return answer;
}

bool AppDriver::ok(const json& req, double timeoutSeconds) {
    return request(req, timeoutSeconds).value("ok", false);
}

bool AppDriver::waitIdle(double timeoutSeconds) {
    // The socket wait is ten seconds longer than the program's own idle wait, so the program can
    // report its own timeout.
    return ok({{"cmd", "idle"}, {"timeout", timeoutSeconds}}, timeoutSeconds + 10);
}

ViewNode AppDriver::dump(bool all) {
    // dump() with false asks for visible views only. Any failure, or an answer without a tree,
    // gives an empty root node.
    json answer = request({{"cmd", "dump"}, {"visible", !all}});
    if (!answer.value("ok", false) || !answer.contains("tree")) return {};
    return ViewNode::fromJson(answer["tree"]);
}

std::string AppDriver::screen() {
    return request({{"cmd", "info"}}).value("visible", "");
}

// Tries at least once, even with a zero timeout. Each round waits for idle for the remaining time,
// but at least 0.5 s, then checks a fresh dump and pauses 50 ms. The idle result is ignored, and
// only the predicate decides.
bool AppDriver::waitFor(const std::function<bool(const ViewNode&)>& pred, double timeoutSeconds) {
    const auto begin = Clock::now();
    do {
        waitIdle(std::max(0.5, timeoutSeconds - secondsSince(begin)));
        if (pred(dump())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (secondsSince(begin) < timeoutSeconds);
    error_ = "what was awaited did not show in time";
    return false;
}

bool AppDriver::tapText(const std::string& text, size_t index) {
    return ok({{"cmd", "tap"}, {"text", text}, {"index", index}});
}

bool AppDriver::tapIdentifier(const std::string& identifier, size_t index) {
    return ok({{"cmd", "tap"}, {"identifier", identifier}, {"index", index}});
}

bool AppDriver::tapAt(double x, double y) {
    return ok({{"cmd", "tap"}, {"at", {x, y}}});
}

bool AppDriver::drag(double fromX, double fromY, double toX, double toY, double seconds, double hold) {
    return ok({{"cmd", "drag"},
               {"from", {fromX, fromY}},
               {"to", {toX, toY}},
               {"duration", seconds},
               {"hold", hold}});
}

bool AppDriver::type(const std::string& text) {
    return ok({{"cmd", "type"}, {"text", text}});
}

bool AppDriver::back() {
    return ok({{"cmd", "back"}});
}

std::shared_ptr<platform::ui::Image> AppDriver::snapshot() {
    // The counter gives each snapshot its own file, so an older picture is never read by mistake.
    // The file is loaded at scale 1.
    const std::string path = dataDir_ + "/snapshot-" + std::to_string(++snapshots_) + ".png";
    if (!ok({{"cmd", "snapshot"}, {"path", path}})) return nullptr;
    return platform::ui::Image::fromFile(path, 1);
}

// Polls every 10 ms. It returns the status recorded by running() once the child is reaped, or
// nothing on timeout.
std::optional<int> AppDriver::waitForExit(double timeoutSeconds) {
    const auto begin = Clock::now();
    while (running()) {
        if (secondsSince(begin) >= timeoutSeconds) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitStatus_;
}

// Checks without blocking. Once a status is stored, later calls return false without calling
// waitpid again. A normal exit stores its code, and a signal or waitpid error stores -1.
bool AppDriver::running() {
    if (pid_ <= 0 || exitStatus_) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    exitStatus_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

} // namespace support
