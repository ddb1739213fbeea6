// MD5 digest texts: 32 lowercase hexadecimal digits. They name episodes and segments in the
// database, on disk and in the download registry.
#pragma once
#include <optional>
#include <string>
#include <string_view>

class MD5 {
  public:
    // The digest text of every byte of the text (UTF-8 as given).
    static std::string MD5Hash(std::string_view text);
    // The digest text of the file's bytes; nothing when the file cannot be opened for reading.
    static std::optional<std::string> stringWithMD5OfFile(const std::string& path);
};
