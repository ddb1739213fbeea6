/*
 * Formats printf-style text and date texts in the "C" locale, and reads date texts back. vformat
 * switches only the calling thread to a cached "C" locale while it measures and writes, then
 * restores the thread's previous locale. A date pattern is split by fields() into runs of one
 * letter and literal text. dateText fills each run from a broken-down time; parseDate walks the
 * same runs over the text, rebuilds a time and checks it against the fields it read.
 */
#include "platform/foundation/Format.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <vector>

namespace platform {

namespace {

// Made on the first call and kept for the process; uselocale takes a locale_t, and "C" keeps the
// decimal point whatever setlocale did.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// One pattern field: a run of the same letter ("yyyy", "MM") or literal text.
struct Field {
    char letter = 0; // 0: literal
    int width = 0;
    std::string literal;
};

// e.g. "yyyy-MM" gives {y,4}, literal "-", {M,2}; neighbouring non-letters join one literal, and
// "yyMM" gives y width 2 then M width 2.
std::vector<Field> fields(const std::string& pattern) {
    std::vector<Field> out;
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        bool isField =
            c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's' || c == 'S' || c == 'Z';
        if (isField) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            out.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else {
            if (out.empty() || out.back().letter != 0) out.push_back({});
            out.back().literal += c;
            ++i;
        }
    }
    return out;
}

// Pads with zeros to at least `width` digits but never cuts: number(2014, 2) is "2014".
std::string number(long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, value);
    return buf;
}

} // namespace

// A first vsnprintf with no buffer measures the text; it reads a copy, because using a va_list
// consumes it. n of zero or less yields an empty string.
std::string vformat(const char* fmt, va_list args) {
    locale_t previous = uselocale(cLocale());
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    uselocale(previous);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

std::string dateText(double epochSeconds, const std::string& pattern, bool utc) {
    // floor keeps the fraction positive before 1970: -0.25 gives whole -1 and millis 750.
    double whole = std::floor(epochSeconds);
    time_t t = static_cast<time_t>(whole);
    long millis = std::lround((epochSeconds - whole) * 1000.0);
    // lround can reach 1000 (e.g. x.9996), which would show a whole second too many.
    if (millis >= 1000) millis = 999;
    struct tm tm {};
    if (utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    std::string out;
    for (const auto& f : fields(pattern)) {
        switch (f.letter) {
        case 0:
            out += f.literal;
            break;
        case 'y':
            // yy keeps the last two digits (2014 gives "14"); any other run pads the full year.
            out += f.width == 2 ? number((tm.tm_year + 1900) % 100, 2) : number(tm.tm_year + 1900, f.width);
            break;
        case 'M':
            out += number(tm.tm_mon + 1, f.width);
            break;
        case 'd':
            out += number(tm.tm_mday, f.width);
            break;
        case 'H':
            out += number(tm.tm_hour, f.width);
            break;
        case 'm':
            out += number(tm.tm_min, f.width);
            break;
        case 's':
            out += number(tm.tm_sec, f.width);
            break;
        case 'S':
            // The leading digits of a three-digit millisecond count: SS at 0.456 s gives "45".
            out += number(millis, 3).substr(0, static_cast<size_t>(std::min(f.width, 3)));
            break;
        case 'Z': {
            // tm_gmtoff is seconds east of UTC: -18000 gives -300 minutes, written "-0500"; with
            // utc it is "+0000".
            long offset = tm.tm_gmtoff / 60;
            out += offset < 0 ? '-' : '+';
            out += number(std::labs(offset) / 60, 2) + number(std::labs(offset) % 60, 2);
            break;
        }
        }
    }
    return out;
}

std::string dateText(std::chrono::system_clock::time_point t, const std::string& pattern, bool utc) {
    return dateText(std::chrono::duration<double>(t.time_since_epoch()).count(), pattern, utc);
}

std::string defaultDateText(double epochSeconds) {
    return dateText(epochSeconds, "yyyy-MM-dd HH:mm:ss Z", true);
}

std::optional<double> parseDate(const std::string& text, const std::string& pattern, bool utc) {
    // Fields the pattern lacks default to 1 January 1970 at midnight; tm_isdst -1 lets mktime
    // choose daylight time.
    struct tm tm {};
    tm.tm_mday = 1;
    tm.tm_year = 70;
    tm.tm_isdst = -1;
    size_t pos = 0;
    auto readNumber = [&](int width, int& out) {
        size_t start = pos;
        // Fields of two or more letters take exactly that many digits; one letter takes one or two.
        size_t most = width == 1 ? 2 : static_cast<size_t>(width);
        while (pos < text.size() && pos - start < most && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        // One letter takes "5" or "05"; two letters need exactly two digits, so "5" fails for MM.
        if (pos == start || (width > 1 && pos - start != static_cast<size_t>(width))) return false;
        out = std::stoi(text.substr(start, pos - start));
        return true;
    };
    for (const auto& f : fields(pattern)) {
        int v = 0;
        if (f.letter == 0) {
            if (text.compare(pos, f.literal.size(), f.literal) != 0) return std::nullopt;
            pos += f.literal.size();
            continue;
        }
        if (f.letter == 'Z' || f.letter == 'S') return std::nullopt; // not read back
        if (!readNumber(f.width, v)) return std::nullopt;
        switch (f.letter) {
        case 'y':
            // yy reads as this century: "14" is 2014.
            tm.tm_year = (f.width == 2 ? v + 2000 : v) - 1900;
            break;
        case 'M':
            tm.tm_mon = v - 1;
            break;
        case 'd':
            tm.tm_mday = v;
            break;
        case 'H':
            tm.tm_hour = v;
            break;
        case 'm':
            tm.tm_min = v;
            break;
        case 's':
            tm.tm_sec = v;
            break;
        }
    }
    // Text left over after the last field does not fit the pattern.
    if (pos != text.size()) return std::nullopt;
    // Kept aside because timegm and mktime normalise tm in place, and the fields as read are
    // compared afterwards.
    struct tm wanted = tm;
    time_t t = utc ? timegm(&tm) : mktime(&tm);
    // -1 is also a real moment, the last second of 1969, so a date that lands on 31 December 1969
    // is not taken for failure.
    if (t == static_cast<time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return std::nullopt;
    // mktime folds 31 February into March; such a text names no date.
    if (tm.tm_mday != wanted.tm_mday || tm.tm_mon != wanted.tm_mon || tm.tm_year != wanted.tm_year ||
        tm.tm_min != wanted.tm_min || wanted.tm_hour > 23 || wanted.tm_sec > 60)
        return std::nullopt;
    return static_cast<double>(t);
}

// The wall clock, not Clock's, so manual time does not move it.
double epochNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace platform
