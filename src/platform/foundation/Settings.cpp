/*
 * Keeps four process-wide strings, starting at built-in defaults, in one struct behind a mutex.
 * get and set take a pointer to the field, so one locked accessor serves every getter and setter,
 * and getters return copies; reset replaces the whole struct with a fresh default one.
 */
#include "platform/foundation/Settings.h"

#include <mutex>

namespace platform {

namespace {
struct Values {
    std::string configHost = "http://127.0.0.1:8080/";
    std::string backendHost = "http://127.0.0.1:8888/";
    std::string resolverHost = "http://127.0.0.1:8888";
    std::string envelopeKey = "k#w71!pz";
};

std::mutex mutex;
Values values;

// The value is copied under the lock, so a caller holds nothing that a concurrent setter could
// change.
std::string get(std::string Values::*field) {
    std::lock_guard lock(mutex);
    return values.*field;
}

void set(std::string Values::*field, std::string s) {
    std::lock_guard lock(mutex);
    values.*field = std::move(s);
}
} // namespace

std::string Settings::configHost() {
    return get(&Values::configHost);
}
std::string Settings::backendHost() {
    return get(&Values::backendHost);
}
std::string Settings::resolverHost() {
    return get(&Values::resolverHost);
}
std::string Settings::envelopeKey() {
    return get(&Values::envelopeKey);
}

void Settings::setConfigHost(std::string s) {
    set(&Values::configHost, std::move(s));
}
void Settings::setBackendHost(std::string s) {
    set(&Values::backendHost, std::move(s));
}
void Settings::setResolverHost(std::string s) {
    set(&Values::resolverHost, std::move(s));
}
void Settings::setEnvelopeKey(std::string s) {
    set(&Values::envelopeKey, std::move(s));
}

void Settings::reset() {
    std::lock_guard lock(mutex);
    values = Values{};
}

} // namespace platform
