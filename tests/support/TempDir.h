// A temporary folder that exists for the lifetime of the object and is removed with everything in it.
#pragma once
#include <string>

namespace support {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "tavex-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // <path>/<name>
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace support
