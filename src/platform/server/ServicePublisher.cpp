/*
 * Announces one service over DNS-SD through the Avahi daemon, on the loopback interface and IPv4
 * only. publish drops any earlier announcement, stores the name, type, domain and port, and starts
 * a threaded poll with a client. Once the client reports running, addService fills and commits an
 * entry group. The group's callbacks mark the service published, or pick another name on a
 * collision and add it again. Callbacks run on the poll's thread, so state and failure text are
 * kept under a mutex, and withdraw stops that thread before freeing the client.
 */
#include "platform/server/ServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <cstdio>
#include <ifaddrs.h>
#include <net/if.h>

namespace platform::server {

namespace {
std::string withoutFinalDot(std::string s) {
    // "_http._tcp." becomes "_http._tcp"; Avahi is given names without the final dot.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
} // namespace

int ServicePublisher::loopbackInterface() {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return -1;
    int index = -1;
    // A zero from if_nametoindex also ends the search, and the method then returns -1.
    for (ifaddrs* i = all; i && index < 0; i = i->ifa_next)
        if ((i->ifa_flags & IFF_LOOPBACK) && i->ifa_name) index = static_cast<int>(if_nametoindex(i->ifa_name));
    freeifaddrs(all);
    return index > 0 ? index : -1;
}

// C callbacks that take the publisher as the void pointer given at registration and forward to its
// members.
struct ServicePublisher::Glue {
    static void onClient(AvahiClient* client, AvahiClientState state, void* self);
    static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
};

void ServicePublisher::publish(const std::string& name, const std::string& type, const std::string& domain,
                               uint16_t port) {
    // Withdrawing first means a second publish never leaves an earlier poll thread or client
    // running.
    withdraw();
    name_ = name;
    type_ = withoutFinalDot(type);
    domain_ = withoutFinalDot(domain);
    port_ = port;
    // The services published here listen on 127.0.0.1 only: announced elsewhere they would lead other
    // machines to a port they cannot reach.
    interface_ = loopbackInterface();
    if (interface_ < 0) return setState(State::Unavailable, "no loopback interface");
    setState(State::Publishing);
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return setState(State::Unavailable, "no event loop for DNS-SD");
    int error = 0;
    // The client calls back at once (on this thread) with its first state, and later on the poll's.
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0),
                               &Glue::onClient, this, &error);
    if (!client_) {
        avahi_threaded_poll_free(poll_);
        poll_ = nullptr;
        std::fprintf(stderr, "DNS-SD publication unavailable: %s\n", avahi_strerror(error));
        return setState(State::Unavailable, avahi_strerror(error));
    }
    // Started only after the client exists, so the poll thread's callbacks always find client_
    // set.
    avahi_threaded_poll_start(poll_);
}

void ServicePublisher::withdraw() {
    if (!poll_) {
        // An earlier Unavailable is kept, so its failure text stays readable after withdraw.
        if (state() != State::Unavailable) setState(State::Idle);
        return;
    }
    // The poll thread is stopped before anything it calls back into is freed.
    avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_); // frees the entry group with it
    client_ = nullptr;
    group_ = nullptr;
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    setState(State::Idle);
}

void ServicePublisher::Glue::onClient(AvahiClient* client, AvahiClientState state, void* self) {
    auto* me = static_cast<ServicePublisher*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // Also reached again after a collision or re-registration, when the server runs once more.
        me->addService(client);
        break;
    case AVAHI_CLIENT_FAILURE:
        me->setState(State::Unavailable, avahi_strerror(avahi_client_errno(client)));
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The entries are withdrawn until the server is running again, when addService adds them
        // anew.
        if (me->group_) avahi_entry_group_reset(me->group_);
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void ServicePublisher::Glue::onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto* me = static_cast<ServicePublisher*>(self);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        me->setState(State::Published);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // Avahi derives a new name from the one that collided; the result is freed with avahi_free
        // after being copied.
        char* other = avahi_alternative_service_name(me->name_.c_str());
        me->name_ = other;
        avahi_free(other);
        me->addService(avahi_entry_group_get_client(group));
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        me->setState(State::Unavailable, avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

void ServicePublisher::addService(AvahiClient* client) {
    if (!group_) {
        group_ = avahi_entry_group_new(client, &Glue::onGroup,
                                       this);
        if (!group_) return setState(State::Unavailable, avahi_strerror(avahi_client_errno(client)));
    }
    // A reused group is emptied first, so adding again after a collision does not leave the old
    // entry beside the new one.
    avahi_entry_group_reset(group_);
    // Without a given name, the service takes the host's name as Avahi reports it.
    if (name_.empty()) name_ = avahi_client_get_host_name(client);
    int rc = avahi_entry_group_add_service(group_, interface_, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                           name_.c_str(), type_.c_str(), domain_.empty() ? nullptr : domain_.c_str(),
                                           nullptr, port_, nullptr);
    // Committed only when the service was added; either failure code ends in Unavailable.
    if (rc == 0) rc = avahi_entry_group_commit(group_);
    if (rc < 0) setState(State::Unavailable, avahi_strerror(rc));
}

void ServicePublisher::setState(State s, std::string why) {
    std::lock_guard lock(mutex_);
    state_ = s;
    // The failure text is kept only with Unavailable; any other state clears it.
    failure_ = s == State::Unavailable ? std::move(why) : std::string();
}

ServicePublisher::State ServicePublisher::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string ServicePublisher::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

} // namespace platform::server
