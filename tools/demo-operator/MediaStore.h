// Sample media of the demo operator, made by ffmpeg from its own test sources into the data
// folder: one short HLS clip in three definitions, one short MP4 file, and one long HLS clip (small
// frame, low bitrate) served as every definition of the long-clip site, long enough for the
// viewing history's last-minute rule and for seeking. Every episode of the catalogue plays these
// same files under addresses of its own.
#pragma once
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace demo {

class MediaStore {
  public:
    static constexpr std::array<const char*, 3> kDefinitions{"320", "720", "1080"};
    static constexpr int kSegments = 3; // of 2 seconds each
    static constexpr double kClipSeconds = 6.0;
    static constexpr double kLongClipSeconds = 150.0;
    static constexpr int kLongSegmentSeconds = 6;

    // Which clip an address plays: the short one (most episodes, quick to end) or the long one.
    enum class Clip { Short, Long };

    explicit MediaStore(std::filesystem::path root);

    // Makes whatever is missing; files made by an earlier run are reused. Safe to call from
    // several threads: the first caller makes, the others wait for it.
    bool make(std::string* error = nullptr);
    bool ready() const;
    // Ends a make() under way: its ffmpeg is stopped and it returns false.
    void cancel();

    const std::filesystem::path& root() const { return root_; }
    // The long clip has one encoding, whatever the definition asked for.
    std::filesystem::path segmentFile(const std::string& definition, int index, Clip clip = Clip::Short) const;
    std::filesystem::path mp4File() const;

    // The media playlist of a definition as served at `origin` + `folder` + "index.m3u8"
    // (origin "http://127.0.0.1:8888", folder "/media/hls/ep/1001001/720/"): its segment addresses
    // are absolute, root-relative and relative in turn.
    std::optional<std::string> mediaPlaylist(const std::string& definition, const std::string& origin,
                                             const std::string& folder, Clip clip = Clip::Short) const;
    // The master playlist listing the three definitions below `origin` + `folder`, with absolute
    // variant addresses and CR LF line ends.
    static std::string masterPlaylist(const std::string& origin, const std::string& folder);
    static int bandwidthOf(const std::string& definition);
    static bool isDefinition(const std::string& text);

  private:
    bool makeHls(const std::filesystem::path& dir, const std::string& tag, std::vector<std::string> args,
                 int segmentSeconds, std::string* error);
    bool run(const std::vector<std::string>& args, std::string* error);

    std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::mutex childMutex_;
    pid_t child_ = -1;
    bool cancelled_ = false;
};

} // namespace demo
