// The player's arithmetic and choices that need no screen: episode order, definitions, time texts,
// positions stored in the history, seek targets and the measured length of a growing playlist.
// Every function accepts unusable lengths (zero, negative, not finite) without dividing by them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"

#include "core/BaseModel.h"

class SiteSubMovie;
class VideoPlay;

namespace PlayerRules {

// A programme length that positions can be taken as fractions of.
bool usableLength(double seconds);

// --- episodes
// Every page's episodes in page order, then sorted ascending by number (equal numbers keep their
// order).
std::vector<std::shared_ptr<VideoPlay>> episodeList(const ModelList<SiteSubMovie>& pages);
// Index of the first episode whose vid is `vid`; nothing when none is (or `vid` is absent).
std::optional<std::uint64_t> indexOfEpisode(const std::vector<std::shared_ptr<VideoPlay>>& list,
                                            const std::optional<std::string>& vid);

// --- definitions
// The codes of a play_urls table whose entries are address texts: "320", "720", "1080" in that
// order, then any other code in key order.
std::vector<std::string> definitionCodes(const std::optional<platform::Json>& playUrls);
std::optional<std::string> definitionName(std::string_view code); // "320" -> "流畅", ...
std::optional<std::string> definitionCode(std::string_view name); // "流畅" -> "320", ...
struct DefinitionChoice {
    std::string code;
    std::string address;
};
// The preferred code when the table holds it, else the table's first code; nothing for a table
// without address entries.
std::optional<DefinitionChoice> chooseDefinition(const std::optional<platform::Json>& playUrls,
                                                 const std::string& preferred);

// --- time and positions
// position / length for the progress slider, 0 for an unusable length, at most 1.
float sliderValue(double position, double length);
// The position a history record keeps: 0 when under 60 seconds would remain (or the length is
// unusable), else slider value x length.
float storedPlaytime(double sliderValue, double length);
// Where a seek to `sliderValue` of `length` goes: whole seconds, within [0, max(0, length - 2)];
// a target in the last second goes 2 seconds before the end.
double seekTarget(double sliderValue, double length);
// The two lines of the scrubbing overlay: the target and "[-/+ distance]".
std::pair<std::string, std::string> progressTexts(double length, double value, double beganAt);

// --- growing local playlists
// Seconds of media before the first pending segment (the whole text when `complete` or when
// nothing is pending); a text that does not begin with "#EXTM3U" has none.
double measuredLength(std::string_view playlist, bool complete);

} // namespace PlayerRules
