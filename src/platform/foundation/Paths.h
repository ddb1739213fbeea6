// Where the application keeps its files: a data folder chosen by the command line or a test, with
// Documents, Caches and the platform's own files below it.
#pragma once
#include <string>

namespace platform {

class Paths {
  public:
    // Sets the data folder and creates Documents, Caches and Library below it. Returns false with
    // an explanation when the folder cannot be made or written.
    static bool setDataDir(const std::string& dir, std::string* error = nullptr);
    static std::string dataDir();
    static std::string documents(); // <data>/Documents
    static std::string caches();    // <data>/Library/Caches
    static std::string library();   // <data>/Library (user defaults, vendor identifier)
    static std::string temporary(); // <data>/tmp
    static std::string home();      // the data folder itself
};

} // namespace platform
