// Publication of a running service by DNS-SD through the Avahi daemon, on a thread of its own, on
// the loopback interface over IPv4 only: the services published here listen on 127.0.0.1, so that
// is the one place they can be reached. Without a daemon (or a system bus) publication fails
// softly: the state says so and why, and the service itself runs on unpublished.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

namespace platform::server {

class ServicePublisher {
  public:
    enum class State { Idle, Publishing, Published, Unavailable };

    ServicePublisher() = default;
    ~ServicePublisher() { withdraw(); }
    ServicePublisher(const ServicePublisher&) = delete;
    ServicePublisher& operator=(const ServicePublisher&) = delete;

    // `type` like "_http._tcp." and `domain` like "local." (the final dots are optional; an empty
    // domain is the default one); an empty `name` is the host's name.
    void publish(const std::string& name, const std::string& type, const std::string& domain, uint16_t port);
    // Ends the publication and its thread. Harmless when nothing is published.
    void withdraw();

    State state() const;
    // Why publication failed (empty unless the state is Unavailable).
    std::string failure() const;
    // The interface of the last publication (the loopback interface's index), -1 before any.
    int interfaceIndex() const { return interface_; }
    // The index of the machine's loopback interface, -1 when it has none.
    static int loopbackInterface();

  private:
    struct Glue; // the daemon's callbacks
    void addService(AvahiClient* client);
    void setState(State s, std::string why = {});

    mutable std::mutex mutex_;
    State state_ = State::Idle;
    std::string failure_;
    std::string name_, type_, domain_;
    uint16_t port_ = 0;
    int interface_ = -1;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

} // namespace platform::server
