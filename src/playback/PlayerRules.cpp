/*
 * Pure helpers for the player screen, none of which touch the engine or a view. episodeList
 * flattens and orders the episodes, and indexOfEpisode finds one by vid. definitionCodes filters a
 * play_urls table down to codes with a non-empty address text, and chooseDefinition and the name
 * lookups build on it. sliderValue, storedPlaytime, seekTarget and progressTexts convert between
 * seconds and slider fractions, all guarded by usableLength. measuredLength totals the EXTINF
 * durations of an M3U text.
 */
#include "playback/PlayerRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/CommonFunction.h"
#include "core/SiteSubMovie.h"
#include "core/VideoPlay.h"

namespace PlayerRules {

namespace {
// Fixed table that sets the order of the named codes in definitionCodes and serves both name
// lookups; each code and each name appears once.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kDefinitions{{
    {"320", "流畅"},
    {"720", "高清"},
    {"1080", "原画"},
}};
// Remaining seconds below which storedPlaytime records 0 instead of a position.
constexpr double kWatchedMargin = 60.0;
} // namespace

bool usableLength(double seconds) {
    // NaN and infinities fail isfinite, and zero or negative lengths fail the comparison, so
    // callers can divide by any length that passes.
    return std::isfinite(seconds) && seconds > 0;
}

std::vector<std::shared_ptr<VideoPlay>> episodeList(const ModelList<SiteSubMovie>& pages) {
    std::vector<std::shared_ptr<VideoPlay>> list;
    if (!pages) return list;
    for (const auto& page : *pages) {
        // Null pages and pages without a sub-movie list are skipped rather than ending the walk.
        if (!page || !page->subMovies()) continue;
        for (const auto& episode : *page->subMovies())
            if (episode) list.push_back(episode);
    }
    // stable_sort keeps the page order among episodes with equal numbers.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->number() < b->number(); });
    return list;
}

// Each entry is dereferenced, so the list must hold no null pointers, as episodeList guarantees;
// the result is the first match.
std::optional<std::uint64_t> indexOfEpisode(const std::vector<std::shared_ptr<VideoPlay>>& list,
                                            const std::optional<std::string>& vid) {
    if (!vid) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->vid() == vid) return i;
    return std::nullopt;
}

std::vector<std::string> definitionCodes(const std::optional<platform::Json>& playUrls) {
    std::vector<std::string> codes;
    // A missing table, a null table or a non-object table gives an empty list.
    if (!playUrls || !playUrls->is_object()) return codes;
    auto usable = [&](const std::string& code) {
        auto it = playUrls->find(code);
        // An entry counts only when it is a non-empty string, so a null or numeric address is left
        // out.
        return it != playUrls->end() && it->is_string() && !it->get_ref<const std::string&>().empty();
    };
    for (const auto& [code, name] : kDefinitions)
        if (usable(std::string(code))) codes.emplace_back(code);
    // Second pass: codes outside kDefinitions, in the order items() yields them, filtered by the
    // same usable test.
    for (const auto& member : playUrls->items()) {
        const std::string& code = member.key();
        const bool named = std::any_of(kDefinitions.begin(), kDefinitions.end(),
                                       [&](const auto& d) { return d.first == code; });
        if (!named && usable(code)) codes.push_back(code);
    }
    return codes;
}

std::optional<std::string> definitionName(std::string_view code) {
    for (const auto& [c, name] : kDefinitions)
        if (c == code) return std::string(name);
    return std::nullopt;
}

std::optional<std::string> definitionCode(std::string_view name) {
    for (const auto& [code, n] : kDefinitions)
        if (n == name) return std::string(code);
    return std::nullopt;
}

std::optional<DefinitionChoice> chooseDefinition(const std::optional<platform::Json>& playUrls,
                                                 const std::string& preferred) {
    const auto codes = definitionCodes(playUrls);
    if (codes.empty()) return std::nullopt;
    const std::string& code =
        std::find(codes.begin(), codes.end(), preferred) != codes.end() ? preferred : codes.front();
    // Indexing the table is sound only because codes is non-empty, which implies the table is
    // present and holds code as a non-empty string.
    return DefinitionChoice{code, (*playUrls)[code].get<std::string>()};
}

float sliderValue(double position, double length) {
    // Example: position 30 of length 120 gives 0.25; a position past the end gives 1 through min.
    if (!usableLength(length) || !std::isfinite(position) || position <= 0) return 0;
    return static_cast<float>(std::min(1.0, position / length));
}

float storedPlaytime(double value, double length) {
    if (!usableLength(length) || !std::isfinite(value)) return 0;
    // Example with length 3000: value 0.98 gives 2940 and leaves exactly 60, so 2940 is kept;
    // value 0.99 gives 2970 and leaves 30, so 0 is stored.
    const auto p = static_cast<float>(std::clamp(value, 0.0, 1.0) * length);
    return length - p < kWatchedMargin ? 0.0f : p;
}

double seekTarget(double value, double length) {
    if (!usableLength(length) || !std::isfinite(value)) return 0;
    // last is the furthest allowed target, two whole seconds before the floored length and never
    // negative; a length of 1.5 gives 0.
    const double last = std::max(0.0, std::floor(length) - 2.0);
    double t = std::floor(length * std::clamp(value, 0.0, 1.0));
    // Example: length 100.4 at value 0.9995 gives t = 100, which leaves only 0.4, so t becomes
    // 98.4 and is floored to 98.
    if (length - t < 1.0) t = length - 2.0;
    return std::clamp(std::floor(t), 0.0, last);
}

std::pair<std::string, std::string> progressTexts(double length, double value, double beganAt) {
    // An unusable length turns both times into 0 instead of passing NaN on.
    const double usable = usableLength(length) ? length : 0;
    const double target = std::floor(usable * value);
    // The sign comes from comparing value with beganAt; the magnitude uses the absolute
    // difference. Example: length 600, value 0.5, beganAt 0.25 gives target 300 and distance 150
    // with "+".
    const double distance = std::floor(usable * std::fabs(value - beganAt));
    return {CommonFunction::playTimeText(target), std::string("[") + (value < beganAt ? "-" : "+") + " " +
                                                      CommonFunction::playTimeText(distance) + "]"};
}

double measuredLength(std::string_view text, bool complete) {
    constexpr std::string_view kHead = "#EXTM3U", kInf = "#EXTINF:", kPending = "CUSTOMER";
    // Text without the M3U header at its very start counts as 0 seconds.
    if (text.substr(0, kHead.size()) != kHead) return 0;
    if (!complete) {
        // For an incomplete playlist everything from the first pending marker on is dropped, so
        // only segments listed before it are summed.
        if (auto cut = text.find(kPending); cut != std::string_view::npos) text = text.substr(0, cut);
    }
    double total = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines are split on either CR or LF; a CRLF pair yields an empty line between them, which
        // matches no tag and is skipped.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(pos, end - pos);
        if (line.substr(0, kInf.size()) == kInf) {
            const auto value = line.substr(kInf.size());
            double seconds = 0;
            // from_chars stops at the first non-numeric character, so "#EXTINF:10.5," contributes
            // 10.5 and ignores the comma and any title.
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // Unparsable, non-finite, zero or negative durations add nothing.
            if (ec == std::errc() && std::isfinite(seconds) && seconds > 0) total += seconds;
        }
        pos = end + 1;
    }
    return total;
}

} // namespace PlayerRules
