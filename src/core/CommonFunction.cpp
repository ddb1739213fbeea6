/*
 * Stateless helpers for the rest of the app. They cover the episode key digest, folder creation
 * guarded by a name check, reachability wrappers over the shared Reachability, texts for sizes,
 * durations and elapsed time, free space via statvfs, and random numbers. The only state kept is
 * the per-thread random engine.
 */
#include "core/CommonFunction.h"

#include "core/MD5.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/net/Reachability.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <random>

#include <sys/statvfs.h>

namespace fs = std::filesystem;
using platform::net::NetworkStatus;
using platform::net::Reachability;

std::string CommonFunction::m3u8MD5Text(std::string_view videoId, std::string_view site,
                                        std::string_view number) {
    std::string text;
    // Joins the parts with underscores before hashing. For example, ("42","a","3") hashes
    // "42_a_3".
    text.append(videoId).append("_").append(site).append("_").append(number);
    return MD5::MD5Hash(text);
}

bool CommonFunction::isSafePathComponent(std::string_view name) {
    // The NUL test matters because a string_view can hold an embedded NUL that would cut the path
    // short at the C file API.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::string> CommonFunction::createSubDocumentDirectory(const std::string& parent,
                                                                      const std::string& relativePath) {
    // Exactly one path component is allowed, so "a/b" is refused and at most one level below
    // parent is named here.
    if (!isSafePathComponent(relativePath)) return std::nullopt;
    std::string path = parent + "/" + relativePath;
    std::error_code ec;
    // Errors go into ec and are dropped, so the path is returned even if creation failed.
    if (!fs::is_directory(path, ec)) fs::create_directories(path, ec);
    return path;
}

bool CommonFunction::wifiReachable() {
    return Reachability::shared().localWiFiStatus() != NetworkStatus::NotReachable;
}

bool CommonFunction::internetReachable() {
    return Reachability::shared().internetStatus() != NetworkStatus::NotReachable;
}

std::string CommonFunction::formartFileSize(std::int64_t bytes) {
    // Thresholds work out as follows. Up to 1023 bytes shows as B, below 1 MiB as KB, above 1 GiB
    // minus one as GB, and MB otherwise. For example, 1536 gives "1.50KB" and 1572864 gives
    // 1536/1024, "1.50MB". The MB and GB paths divide as integers first, so 1048577 gives
    // "1.00MB". Negative counts take the B branch.
    if (bytes <= 1023) return platform::format("%.2fB", static_cast<double>(static_cast<float>(bytes)));
    if (bytes < 1048576)
        return platform::format("%.2fKB", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    if (bytes > 1073741823)
        return platform::format("%.2fGB", static_cast<double>(static_cast<float>(bytes / 1048576) / 1024.0f));
    return platform::format("%.2fMB", static_cast<double>(static_cast<float>(bytes / 1024) / 1024.0f));
}

// Works like formartFileSize, one unit up. For example, 1536 gives "1.50MB", and the GB path
// integer-divides by 1024 first.
std::string CommonFunction::formartFileKBSize(std::int32_t kilobytes) {
    if (kilobytes < 1024)
        return platform::format("%.2fKB", static_cast<double>(static_cast<float>(kilobytes)));
    if (kilobytes >= 1048576)
        return platform::format("%.2fGB",
                                static_cast<double>(static_cast<float>(kilobytes / 1024) / 1024.0f));
    return platform::format("%.2fMB", static_cast<double>(static_cast<float>(kilobytes) / 1024.0f));
}

std::string CommonFunction::deviceFreeSpace() {
    struct statvfs info {};
    std::int64_t freeBytes = 0;
    // The product is formed in float, so large sizes lose low digits. If statvfs fails, the text
    // is "0.00B".
    if (statvfs(platform::Paths::home().c_str(), &info) == 0)
        freeBytes =
            static_cast<std::int64_t>(static_cast<float>(info.f_bavail) * static_cast<float>(info.f_frsize));
    return formartFileSize(freeBytes);
}

std::string CommonFunction::intervalHuman(double seconds) {
    // Truncate toward zero into 32 bits; values beyond the range stop at its ends.
    double t = std::isnan(seconds) ? 0 : std::trunc(seconds);
    // NaN becomes 0, and clamping before the cast keeps the conversion defined. Negative values
    // never reach the minutes form, so -61 gives "-61秒".
    t = std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    const auto s = static_cast<std::int32_t>(t);
    if (s > 59) return platform::format("%d分%d秒", s / 60, s % 60);
    return platform::format("%d秒", s);
}

std::string CommonFunction::playTimeText(double seconds) {
    // About 31,700 years: far beyond any programme, and exact in a 64-bit integer.
    constexpr double kLongest = 1e12;
    // NaN and negative infinity become 0, and positive infinity becomes kLongest. For example,
    // 3725.8 truncates to 3725, which is 1 hour, 2 minutes and 5 seconds, "1:02:05".
    const double t = std::isfinite(seconds) ? std::clamp(std::trunc(seconds), 0.0, kLongest)
                                            : (seconds > 0 ? kLongest : 0.0);
    const auto s = static_cast<std::int64_t>(t);
    const auto hours = s / 3600, minutes = s / 60 % 60, rest = s % 60;
    if (hours == 0) return platform::format("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
    return platform::format("%lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                            static_cast<long long>(rest));
}

std::string CommonFunction::intervalSinceNow(const std::string& timeText) {
    // A parse failure yields 0, the epoch, so the result falls into the days branch.
    const double then = platform::parseDate(timeText, "yyyy-MM-dd HH:mm:ss").value_or(0.0);
    const double elapsed = platform::epochNow() - then;
    // A whole count is the "%f" text of the quotient cut at its point.
    auto whole = [](double value) {
        // "%f" prints six decimals, and cutting at '.' truncates toward zero. For example, 150
        // seconds gives 2.500000, so "2". A time in the future gives a negative elapsed value,
        // which takes the first branch.
        std::string text = platform::format("%f", value);
        return text.substr(0, text.find('.'));
    };
    if (elapsed < 60) return "刚刚";
    if (elapsed < 3600) return whole(elapsed / 60) + "分钟前";
    if (elapsed < 86400) return whole(elapsed / 3600) + "小时前";
    return whole(elapsed / 86400) + "天前";
}

bool CommonFunction::isPureInt(std::string_view text) {
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // Only one sign is stripped, so "+-5" fails at '-'. There is no length limit: thirty digits
    // pass even though no integer type holds them.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::int32_t CommonFunction::randomNumber(std::int32_t from, std::int32_t to) {
    // The engine is thread_local, so each thread seeds its own engine once and calls need no lock.
    static thread_local std::mt19937 engine{std::random_device{}()};
    const std::uint32_t r = engine();
    // The arithmetic is unsigned. For example, from 1 to 6 gives range 6, r%6 lies in 0..5 and the
    // result lies in 1..6. The full int32 span wraps the range to 0, and r is then used whole.
    const std::uint32_t range = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from) + 1u;
    const std::uint32_t offset = range == 0 ? r : r % range;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(from) + offset);
}
