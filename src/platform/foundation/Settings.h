// Process-wide settings for what names a place or a secret: the operator's hosts and the envelope
// key. The command line (or a test) may change them before the application starts.
#pragma once
#include <string>

namespace platform {

class Settings {
  public:
    static std::string configHost();   // base address of the configuration scripts
    static std::string backendHost();  // base address of the catalogue and statistics scripts
    static std::string resolverHost(); // base address of the address resolver
    static std::string envelopeKey();  // key of the enciphered reply envelope

    static void setConfigHost(std::string s);
    static void setBackendHost(std::string s);
    static void setResolverHost(std::string s);
    static void setEnvelopeKey(std::string s);
    // Back to the built-in values.
    static void reset();
};

} // namespace platform
