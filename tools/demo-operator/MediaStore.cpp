/*
 * Makes the sample media once per data folder and serves playlists built from it. make() runs
 * ffmpeg through run(): first for the three short HLS definitions and the long clip via makeHls(),
 * then for the MP4 file. It writes the ready mark last, so ready() turns true only after every
 * piece exists. mutex_ serialises callers of make(). childMutex_ guards the running ffmpeg's pid
 * and the cancelled flag, so cancel() can stop it from another thread. mediaPlaylist rewrites the
 * stored playlist's segment lines in three address styles in turn.
 */
#include "demo-operator/MediaStore.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace demo {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the set of media grows, so that a folder made by an older build is completed.
constexpr const char* kReadyMark = "READY-2";

struct Variant {
    const char* definition;
    const char* size;
    const char* source;
    int bandwidth;
};

// Each short-clip definition: folder name, frame size, ffmpeg test source and the bandwidth
// advertised in the master playlist. isDefinition and bandwidthOf accept only these three names.
constexpr std::array<Variant, 3> kVariants{{
    {"320", "320x180", "testsrc", 400000},
    {"720", "1280x720", "testsrc", 1500000},
    {"1080", "1920x1080", "smptehdbars", 3000000},
}};

// Encoder arguments shared after the two lavfi inputs. A keyframe every 50 frames at 25 frames a
// second, with scene-cut keyframes off, puts one every 2 seconds, matching the 2-second segments
// make() asks for. Callers append the output format and file.
std::vector<std::string> ffmpegArgs(const std::string& video, const std::string& tone) {
    return {
        "ffmpeg",    "-hide_banner", "-loglevel", "error", "-y",  "-f",          "lavfi",   "-i",
        video,       "-f",           "lavfi",     "-i",    tone,  "-c:v",        "libx264", "-preset",
        "ultrafast", "-crf",         "32",        "-g",    "50",  "-keyint_min", "50",      "-sc_threshold",
        "0",         "-pix_fmt",     "yuv420p",   "-c:a",  "aac", "-b:a",        "48k"};
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

MediaStore::MediaStore(fs::path root) : root_(std::move(root)) {}

// Spawns the command, found on PATH, and waits for it. The cancelled check and the spawn happen
// under one hold of childMutex_, so cancel() either prevents the start or finds the pid to kill. A
// cancel during the wait makes the result "cancelled" even if ffmpeg then exits with 0.
bool MediaStore::run(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    {
        std::lock_guard lock(childMutex_);
        if (cancelled_) {
            if (error) *error = "cancelled";
            return false;
        }
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            if (error) *error = "cannot start " + args[0];
            return false;
        }
        child_ = pid;
    }
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    {
        std::lock_guard lock(childMutex_);
        child_ = -1;
        if (cancelled_) {
            if (error) *error = "cancelled";
            return false;
        }
    }
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = args[0] + " failed";
        return false;
    }
    return true;
}

// The flag stays set until the next make() clears it, so every run() in the current make() refuses
// after this.
void MediaStore::cancel() {
    std::lock_guard lock(childMutex_);
    cancelled_ = true;
    if (child_ > 0) kill(child_, SIGTERM);
}

// The long clip has one folder whatever the definition. Example: index 4 of the 720 short clip
// gives root/hls/720/seg004.ts.
fs::path MediaStore::segmentFile(const std::string& definition, int index, Clip clip) const {
    char name[32];
    std::snprintf(name, sizeof name, "seg%03d.ts", index);
    return root_ / "hls" / (clip == Clip::Long ? std::string("long") : definition) / name;
}

fs::path MediaStore::mp4File() const {
    return root_ / "mp4" / "clip.mp4";
}

bool MediaStore::ready() const {
    std::error_code ec;
    return fs::exists(root_ / kReadyMark, ec);
}

bool MediaStore::makeHls(const fs::path& dir, const std::string& tag, std::vector<std::string> args,
                         int segmentSeconds, std::string* error) {
    std::error_code ec;
    // An existing playlist means an earlier or concurrent run already finished this folder, and
    // its result is kept.
    if (fs::exists(dir / "index.m3u8", ec)) return true;
    // Made in a scratch folder of this process and moved into place, so that an interrupted run
    // leaves nothing half made and test programs running side by side can share the folder.
    const fs::path scratch = dir.parent_path() / (".making-" + tag + "-" + std::to_string(getpid()));
    // Clears anything left by an earlier process that had the same pid.
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    for (const char* a : {"-f", "hls", "-hls_time"})
        args.push_back(a);
    args.push_back(std::to_string(segmentSeconds));
    for (const char* a : {"-hls_playlist_type", "vod", "-hls_segment_filename"})
        args.push_back(a);
    args.push_back((scratch / "seg%03d.ts").string());
    args.push_back((scratch / "index.m3u8").string());
    if (!run(args, error)) {
        fs::remove_all(scratch, ec);
        return false;
    }
    // The rename fails when another process moved its folder into place first. The playlist that
    // is already there then counts as success, and this copy is removed.
    fs::rename(scratch, dir, ec);
    if (ec && !fs::exists(dir / "index.m3u8")) {
        if (error) *error = "cannot move media into " + dir.string();
        return false;
    }
    fs::remove_all(scratch, ec);
    return true;
}

bool MediaStore::make(std::string* error) {
    std::lock_guard lock(mutex_);
    // Callers that waited on mutex_ find the mark written by the first caller and return at once.
    if (ready()) return true;
    {
        std::lock_guard childLock(childMutex_);
        // Clears a cancel left from an earlier make() so this one can run.
        cancelled_ = false;
    }
    std::error_code ec;
    const double seconds = kClipSeconds;
    // Example: 6.0 seconds gives ":duration=6", appended to both lavfi sources.
    const std::string duration = ":duration=" + std::to_string(static_cast<int>(seconds));

    for (const auto& v : kVariants) {
        auto args = ffmpegArgs(std::string(v.source) + "=size=" + v.size + ":rate=25" + duration,
                               "sine=frequency=440" + duration);
        // Two-second segments: the 6-second clip yields the three segments of kSegments.
        if (!makeHls(root_ / "hls" / v.definition, v.definition, std::move(args), 2, error)) return false;
    }
    // The long clip: a small frame at a low rate with mono sound, so that it is quick to make and
    // small on disk while it lasts long enough to seek in and to keep a position in the history.
    const std::string longDuration = ":duration=" + std::to_string(static_cast<int>(kLongClipSeconds));
    const std::vector<std::string> longArgs{
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "testsrc=size=320x180:rate=10" + longDuration, "-f", "lavfi", "-i",
        "sine=frequency=330:sample_rate=22050" + longDuration, "-c:v", "libx264", "-preset", "ultrafast",
        "-crf", "36", "-g", "20", "-keyint_min", "20", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a",
        "aac", "-ac", "1", "-b:a", "16k"};
    // 150 seconds in 6-second segments makes 25 segments. Keyframes every 20 frames at 10 frames a
    // second fall every 2 seconds, which divides the segment length evenly.
    if (!makeHls(root_ / "hls" / "long", "long", longArgs, kLongSegmentSeconds, error)) return false;

    if (!fs::exists(mp4File(), ec)) {
        fs::create_directories(mp4File().parent_path(), ec);
        // The MP4 is made under a scratch name with this pid and then renamed, as makeHls does for
        // folders.
        const fs::path scratch = root_ / "mp4" / (".making-" + std::to_string(getpid()) + ".mp4");
        auto args = ffmpegArgs("testsrc=size=320x180:rate=25" + duration, "sine=frequency=660" + duration);
        for (const char* a : {"-movflags", "+faststart", "-f", "mp4"})
            args.push_back(a);
        args.push_back(scratch.string());
        if (!run(args, error)) {
            fs::remove_all(scratch, ec);
            return false;
        }
        fs::rename(scratch, mp4File(), ec);
        if (ec) {
            if (error) *error = "cannot move media into " + mp4File().string();
            return false;
        }
    }

    // Written last, so a failure above leaves no mark and the next make() completes whatever is
    // missing.
    std::ofstream(root_ / kReadyMark) << "made by ffmpeg from its test sources\n";
    return true;
}

std::optional<std::string> MediaStore::mediaPlaylist(const std::string& definition, const std::string& origin,
                                                     const std::string& folder, Clip clip) const {
    // Nothing is served until make() has finished. An unknown definition is refused even for the
    // long clip, which itself ignores the definition.
    if (!isDefinition(definition) || !ready()) return std::nullopt;
    const fs::path playlist = segmentFile(definition, 0, clip).parent_path() / "index.m3u8";
    std::istringstream in(readFile(playlist));
    std::string out;
    std::string line;
    int segment = 0;
    while (std::getline(in, line)) {
        // Lines ending in CR LF lose the CR, and blank lines are skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '#') {
            // The type and end tags are written by us, whatever ffmpeg wrote.
            if (line.rfind("#EXT-X-PLAYLIST-TYPE", 0) == 0 || line == "#EXT-X-ENDLIST") continue;
            out += line + "\n";
            // The type tag is placed right after the header, so it stands before any segment.
            if (line == "#EXTM3U") out += "#EXT-X-PLAYLIST-TYPE:VOD\n";
            continue;
        }
        switch (segment++ % 3) {
        case 0:
            out += origin + folder + line + "\n";
            break;
        case 1:
            out += folder + line + "\n";
            break;
        default:
            out += line + "\n";
            break;
        }
    }
    // Always appended, so the playlist reads as complete.
    out += "#EXT-X-ENDLIST\n";
    return out;
}

// Lists the three short-clip definitions whatever is on disk; each variant address is origin +
// folder + definition + "/index.m3u8".
std::string MediaStore::masterPlaylist(const std::string& origin, const std::string& folder) {
    std::string out = "#EXTM3U\r\n";
    for (const auto& v : kVariants) {
        out += "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=" + std::to_string(v.bandwidth) + "\r\n";
        out += origin + folder + v.definition + "/index.m3u8\r\n";
    }
    return out;
}

// 0 for a name that is not in the table.
int MediaStore::bandwidthOf(const std::string& definition) {
    for (const auto& v : kVariants)
        if (definition == v.definition) return v.bandwidth;
    return 0;
}

bool MediaStore::isDefinition(const std::string& text) {
    for (const auto& v : kVariants)
        if (text == v.definition) return true;
    return false;
}

} // namespace demo
