// Text formatting that ignores the process locale: numbers always use a decimal point ("1.50MB"),
// even after the window toolkit set the locale from the environment. Date texts by pattern.
#pragma once
#include <chrono>
#include <cstdarg>
#include <optional>
#include <string>

namespace platform {

// printf-style, in the "C" locale.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

// Date texts by pattern: yyyy, MM, dd, HH, mm, ss (and yy, M, d, H, m, s, SSS, Z for "+0000"-style
// offsets); other characters stand as they are. `utc` false: the local time zone.
// e.g. "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "MM-dd HH:mm", "HH:mm", "yyyy-MM-dd".
std::string dateText(double epochSeconds, const std::string& pattern, bool utc = false);
std::string dateText(std::chrono::system_clock::time_point t, const std::string& pattern, bool utc = false);
// The plain description of a moment: "2014-03-05 08:09:10 +0000", always in UTC.
std::string defaultDateText(double epochSeconds);
// Reads a date text written by the same kind of pattern (numeric fields only); nullopt when the
// text does not fit the pattern or names no real date.
std::optional<double> parseDate(const std::string& text, const std::string& pattern = "yyyy-MM-dd HH:mm:ss",
                                bool utc = false);

// Seconds since 1970 now, on the wall clock.
double epochNow();

} // namespace platform
