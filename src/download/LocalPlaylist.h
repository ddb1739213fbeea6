// The local copy of a segmented episode's playlist, "playlist.m3u8" in the episode folder. Stored
// segments point at the local playback server; the rest stay hidden as comments ("pending pairs")
// and the end tag is held back until the episode is complete, so a player sees a growing stream.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

struct EpisodePlace {
    std::string site;
    std::string videoid;
    std::string number;
};

class LocalPlaylist {
  public:
    static constexpr std::string_view kServerBase = "http://127.0.0.1:12345";
    static constexpr std::string_view kFileName = "playlist.m3u8";
    static constexpr std::string_view kPendingMark = "#CUSTOMER";
    static constexpr std::string_view kHeldEndTag = "#CUSTONER END LIST";
    static constexpr std::string_view kEndTag = "#EXT-X-ENDLIST";
    static constexpr std::string_view kVodType = "#EXT-X-PLAYLIST-TYPE:VOD";

    // Whether an address is one that may be fetched: http or https, in any case.
    static bool isWebAddress(std::string_view url);
    // A segment's address text made absolute against the playlist's own address: texts starting
    // with "http" stay, "/..." joins the base's scheme, host and port, anything else its directory.
    static std::string absoluteAddress(std::string_view address, std::string_view base);
    // The key of a segment: the MD5 digest text of its absolute address.
    static std::string segmentKey(std::string_view absoluteAddress);
    // Where the local playback server serves a stored segment.
    static std::string localSegmentAddress(const EpisodePlace& at, std::string_view segmentKey);

    // The first local text of a fetched media playlist: every entry a pending pair, the end tag
    // held, the VOD type removed. Line ends stay as fetched.
    static std::string setUpRewrite(std::string_view fetched, std::string_view base);
    // The segment's pending pair turned into a done pair pointing at the local server.
    static std::string markStored(std::string_view text, std::string_view segmentKey, const EpisodePlace& at);
    // The same for several segments at once, in one pass over the text.
    static std::string markStored(std::string_view text, std::span<const std::string> segmentKeys,
                                  const EpisodePlace& at);
    // The held end tag turned back into the end tag.
    static std::string restoreEndTag(std::string_view text);

    // Whole-file reading and replacing: a reader sees the old or the new text, never a part.
    static std::optional<std::string> readFile(const std::string& path);
    [[nodiscard]] static bool writeFileAtomically(const std::string& path, std::string_view contents);

    // One episode's playlist file, its text kept between segment updates so that storing a
    // segment costs one pass over the text and one write, in buffers that are reused. The file is
    // read again whenever it is not the one this object wrote last (another writer replaced or
    // changed it, or it is gone).
    class File {
      public:
        explicit File(std::string path) : path_(std::move(path)) {}
        // markStored() on the file's current text, which then replaces the file. False when there
        // is no playlist file (nothing written) or the new text could not be written (the file
        // keeps its old text).
        bool markStored(std::string_view segmentKey, const EpisodePlace& at);
        // The same for several segments, with one pass and at most one write.
        bool markStored(std::span<const std::string> segmentKeys, const EpisodePlace& at);
        // restoreEndTag() likewise.
        bool restoreEndTag();
        const std::string& path() const { return path_; }
        const std::string& text() const { return text_; } // as last read or written

      private:
        struct Identity {
            dev_t dev = 0;
            ino_t ino = 0;
            off_t size = 0;
            long mtimeSec = 0;
            long mtimeNsec = 0;
            bool operator==(const Identity&) const = default;
        };
        bool load();
        [[nodiscard]] bool writeText(); // replaces the file with text_

        std::string path_;
        std::string text_;
        std::string scratch_;
        std::optional<Identity> written_;
    };
};
