// The program's one escaper for values placed in addresses and form bodies: every byte outside
// the unreserved set (letters, digits, "-", ".", "_", "~") becomes "%XX" in upper-case hex.
#pragma once
#include <string>
#include <string_view>

namespace platform::net {

std::string percentEscape(std::string_view text);

} // namespace platform::net
