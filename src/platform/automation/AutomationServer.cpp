/*
 * Serves the automation socket: listen makes a Unix socket in a private folder, moves it into
 * place and records its inode, so stop removes that file and no other. Each accepted Connection
 * reads into a buffer, splits the bytes into lines and hands each parsed request to the handler.
 * While a request is being answered no further line is taken and no read starts, so answers go out
 * in request order. Answers wait in `out` and are written one at a time, and each one's `then`
 * runs after its line is written. Every pending GIO callback holds its Connection through a
 * Holder, so a closed connection lives on until those callbacks have returned.
 */
#include "platform/automation/AutomationServer.h"
#include "platform/foundation/JsonNesting.h"

#include <deque>
#include <filesystem>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::automation {

using json = platform::Json;

// Gives nothing, with the reason in `*error` when given, for a line over kMaxRequestLine, nesting
// deeper than kMaxRequestDepth, text that is not JSON, or JSON that is not an object; for example
// "[1]" parses but fails as not an object.
std::optional<json> parseRequestLine(std::string_view line, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (line.size() > kMaxRequestLine) return fail("request line too long");
    // Nesting is measured before parsing, in one pass, so that no parse ever goes deep.
    if (!jsonNestsWithin(line, kMaxRequestDepth)) return fail("request nested too deeply");
    // With no callback and exceptions turned off, malformed text yields a discarded value instead
    // of throwing.
    json request = json::parse(line.begin(), line.end(), nullptr, false);
    if (request.is_discarded()) return fail("request is not JSON");
    if (!request.is_object()) return fail("request is not a JSON object");
    return request;
}

namespace {

// Keeps a connection alive while one of its GIO operations is under way.
template <class T> struct Holder { std::shared_ptr<T> self; };

// Compact output (indent -1) keeps newlines inside strings escaped, so the added "\n" is the only
// line break and one answer is always one line.
std::string answerLine(const json& answer) {
    // Texts shown in views may come from the network: bytes that are not UTF-8 are replaced.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace

// The state the whole server shares; each Connection points at it, and stop sets that pointer to
// null before closing.
struct AutomationServer::Impl {
    Handler handler;
    GSocketService* service = nullptr;
    std::vector<std::shared_ptr<Connection>> connections;
    std::string path;
    ino_t inode = 0; // of the socket file made here, so that only it is removed
    void remove(Connection* c);
};

// `reading` and `writing` mark a GIO operation in flight; `answering` lasts from handing a request
// to the handler until its reply runs; `processing` blocks processLines from re-entering through a
// reply that runs at once; `closeWhenSent` closes once `out` has drained.
struct AutomationServer::Connection : std::enable_shared_from_this<Connection> {
    Impl* server = nullptr;
    GSocketConnection* conn = nullptr;
    GCancellable* cancel = g_cancellable_new();
    char buf[4096];
    std::string received;
    bool reading = false, answering = false, processing = false;
    bool eof = false, closeWhenSent = false, closed = false;
    std::deque<std::pair<std::string, std::function<void()>>> out;
    bool writing = false;

    ~Connection() {
        g_object_unref(cancel);
        if (conn) g_object_unref(conn);
    }

    void start() { readMore(); }

    // A read starts only with none pending, no request being answered, input not ended and no
    // whole line waiting, so a client that sends many lines at once is not read further until
    // those are answered.
    void readMore() {
        if (closed || reading || answering || eof || closeWhenSent) return;
        if (received.find('\n') != std::string::npos) return;
        reading = true;
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(conn));
        g_input_stream_read_async(in, buf, sizeof buf, G_PRIORITY_DEFAULT, cancel, &Connection::onRead,
                                  new Holder<Connection>{shared_from_this()});
    }

    // Takes back ownership of the Holder made in readMore, so the Connection stays alive until
    // this callback returns.
    static void onRead(GObject* stream, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Holder<Connection>> holder(static_cast<Holder<Connection>*>(data));
        auto& self = *holder->self;
        self.reading = false;
        GError* err = nullptr;
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &err);
        if (err) g_error_free(err);
        // A read cancelled by closeNow still completes here; it only releases the Holder.
        if (self.closed) return;
        if (n < 0) return self.closeNow();
        // Zero bytes means the peer ended its input: lines already received are still answered
        // before the connection closes.
        if (n == 0)
            self.eof = true;
        else
            self.received.append(self.buf, static_cast<size_t>(n));
        self.processLines();
    }

    // A reply called at once from inside handleLine calls processLines again; the `processing`
    // guard makes that inner call return, and this loop goes on because the reply has cleared
    // `answering`.
    void processLines() {
        if (processing) return;
        processing = true;
        while (!closed && !answering && !closeWhenSent) {
            const size_t newline = received.find('\n');
            if (newline == std::string::npos) {
                // A partial line already past the limit is dropped and refused; for example 70000
                // bytes with no newline get one error answer, then the connection closes once that
                // answer is sent.
                if (received.size() > kMaxRequestLine) {
                    received.clear();
                    send(json{{"ok", false}, {"error", "request line too long"}}, nullptr);
                    closeWhenSent = true;
                }
                break;
            }
            std::string line = received.substr(0, newline);
            received.erase(0, newline + 1);
            // CRLF line ends are accepted, and lines of only spaces or tabs are skipped without an
            // answer.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            handleLine(line);
        }
        processing = false;
        if (closed) return;
        // Once input has ended, or an oversized line was refused, and no whole line is left, the
        // connection closes now if nothing waits to be written, else onWritten closes it after the
        // last write; a trailing unterminated line is dropped.
        if (!answering && (eof || closeWhenSent) && received.find('\n') == std::string::npos) {
            closeWhenSent = true;
            if (out.empty() && !writing) return closeNow();
        }
        readMore();
    }

    void handleLine(const std::string& line) {
        std::string error;
        auto request = parseRequestLine(line, &error);
        // A line that does not parse is answered at once, and the loop goes on to the next line.
        if (!request) return send(json{{"ok", false}, {"error", error}}, nullptr);
        json id = request->contains("id") ? (*request)["id"] : json();
        answering = true;
        std::weak_ptr<Connection> weak = weak_from_this();
        // `answered` is shared by every copy of the reply, so only its first call counts; the weak
        // pointer keeps a reply that the handler still holds from keeping a closed connection
        // alive.
        auto answered = std::make_shared<bool>(false);
        Reply reply = [weak, id, answered](json answer, std::function<void()> then) {
            if (*answered) return;
            *answered = true;
            auto self = weak.lock();
            if (!self || self->closed) return;
            // The request's "id" is copied into object answers so the client can pair them.
            if (!id.is_null() && answer.is_object()) answer["id"] = id;
            self->answering = false;
            self->send(answer, std::move(then));
            self->processLines();
        };
        if (server && server->handler)
            server->handler(*request, reply);
        else
            reply(json{{"ok", false}, {"error", "the program is ending"}}, nullptr);
    }

    void send(const json& answer, std::function<void()> then) {
        out.emplace_back(answerLine(answer), std::move(then));
        writeNext();
    }

    // Only the front entry is in flight; it stays in the deque until onWritten pops it, so the
    // buffer handed to GIO stays valid while emplace_back adds more behind it.
    void writeNext() {
        if (closed || writing || out.empty()) return;
        writing = true;
        GOutputStream* os = g_io_stream_get_output_stream(G_IO_STREAM(conn));
        const std::string& line = out.front().first;
        g_output_stream_write_all_async(os, line.data(), line.size(), G_PRIORITY_DEFAULT, cancel,
                                        &Connection::onWritten, new Holder<Connection>{shared_from_this()});
    }

    static void onWritten(GObject* stream, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Holder<Connection>> holder(static_cast<Holder<Connection>*>(data));
        auto& self = *holder->self;
        self.writing = false;
        GError* err = nullptr;
        const gboolean ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &err);
        if (err) g_error_free(err);
        if (self.closed) return;
        if (!ok) return self.closeNow();
        // `then` runs only after its line has been fully written, and it may close the connection,
        // hence the check after it.
        auto then = std::move(self.out.front().second);
        self.out.pop_front();
        if (then) then();
        if (self.closed) return;
        if (self.out.empty() && self.closeWhenSent) return self.closeNow();
        self.writeNext();
    }

    // Cancelling makes pending reads and writes finish with their callbacks seeing `closed`;
    // clearing `out` means no queued `then` runs; removal from the server may drop the last owner
    // besides the Holders.
    void closeNow() {
        if (closed) return;
        closed = true;
        g_cancellable_cancel(cancel);
        g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
        out.clear();
        if (server) server->remove(this);
    }
};

void AutomationServer::Impl::remove(Connection* c) {
    std::erase_if(connections, [c](const std::shared_ptr<Connection>& p) { return p.get() == c; });
}

namespace {

// What is at `path` now: nothing, a socket nobody listens on (removed here), or a reason to stop.
bool clearStaleSocket(const std::string& path, std::string* error) {
    struct stat st {};
    // lstat judges a symbolic link at the path itself, so a link is refused as not a socket.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        if (error) *error = path + " exists and is not a socket";
        return false;
    }
    // A test connection tells a live socket from a stale one: success means another program
    // listens, ECONNREFUSED means nobody does and the file is removed, and any other error stops
    // here.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // listen has already checked that the path fits sun_path, and the zeroed address supplies the
    // terminating NUL.
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int why = errno;
    close(fd);
    if (rc == 0) {
        if (error) *error = "another program listens on " + path;
        return false;
    }
    if (why != ECONNREFUSED) {
        if (error) *error = path + ": " + std::strerror(why);
        return false;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        if (error) *error = "cannot remove the stale socket " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

AutomationServer::AutomationServer(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
}

AutomationServer::~AutomationServer() {
    stop();
}

int AutomationServer::connectionCount() const {
    return static_cast<int>(impl_->connections.size());
}

bool AutomationServer::listen(const std::string& requested, std::string* error) {
    // Any socket this server already serves is stopped first; the path is made absolute and
    // normalized, and both it and the staged path must fit in sun_path.
    stop();
    std::error_code ec;
    const std::string path = std::filesystem::absolute(requested, ec).lexically_normal().string();
    // The socket is made in a private folder beside its place and then moved there, so that it is
    // never reachable with wider permissions than its owner's.
    const std::string parent = std::filesystem::path(path).parent_path().string();
    std::string staging = parent + "/.automation-XXXXXX";
    const std::string stagedSocket = staging + "/s";
    if (ec || requested.empty() || path.size() >= sizeof(sockaddr_un::sun_path) ||
        stagedSocket.size() >= sizeof(sockaddr_un::sun_path)) {
        if (error) *error = "socket path too long or unusable: " + requested;
        return false;
    }
    if (!clearStaleSocket(path, error)) return false;
    // mkdtemp replaces the XXXXXX and makes the folder readable only by its owner, so the socket
    // is never reachable before it is chmodded and moved.
    if (!mkdtemp(staging.data())) {
        if (error) *error = "cannot make a folder beside " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string staged = staging + "/s";
    // On success the staged socket has already been renamed away, so only the folder is really
    // removed.
    auto cleanup = [&] {
        unlink(staged.c_str());
        rmdir(staging.c_str());
    };

    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(staged.c_str());
    GError* err = nullptr;
    const gboolean bound =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
    g_object_unref(address);
    struct stat st {};
    // The lstat after the rename records the inode that stop later compares against.
    if (!bound || chmod(staged.c_str(), 0600) != 0 || rename(staged.c_str(), path.c_str()) != 0 ||
        lstat(path.c_str(), &st) != 0) {
        // `err` is set only when binding failed; otherwise the reason is errno from chmod, rename
        // or lstat.
        if (error) *error = "cannot listen on " + path + ": " + (err ? err->message : std::strerror(errno));
        if (err) g_error_free(err);
        g_socket_listener_close(G_SOCKET_LISTENER(service));
        g_object_unref(service);
        cleanup();
        return false;
    }
    cleanup();
    impl_->service = service;
    impl_->path = path;
    impl_->inode = st.st_ino;
    path_ = path;
    g_signal_connect(
        service, "incoming",
        G_CALLBACK(+[](GSocketService*, GSocketConnection* conn, GObject*, gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            // Past kMaxConnections the connection is not referenced here, so GIO drops and closes
            // it.
            if (static_cast<int>(impl->connections.size()) >= kMaxConnections) return TRUE;
            auto c = std::make_shared<Connection>();
            c->server = impl;
            c->conn = G_SOCKET_CONNECTION(g_object_ref(conn));
            impl->connections.push_back(c);
            c->start();
            return TRUE;
        }),
        impl_.get());
    g_socket_service_start(service);
    return true;
}

void AutomationServer::stop() {
    if (!impl_->service) return;
    g_socket_service_stop(impl_->service);
    g_socket_listener_close(G_SOCKET_LISTENER(impl_->service));
    g_object_unref(impl_->service);
    impl_->service = nullptr;
    // Connections are moved out and their server pointer cleared, so closeNow does not call remove
    // on a list being looped over.
    auto connections = std::move(impl_->connections);
    impl_->connections.clear();
    for (auto& c : connections) {
        c->server = nullptr;
        c->closeNow();
    }
    struct stat st {};
    // The file is removed only when it is still the socket made here, so something that has since
    // replaced it at the path is left alone.
    if (lstat(impl_->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == impl_->inode)
        unlink(impl_->path.c_str());
    impl_->path.clear();
    path_.clear();
}

} // namespace platform::automation
