// The local copy of a segmented episode's playlist, "playlist.m3u8" in the episode folder. Stored
// segments point at the local playback server; the rest stay hidden as comments ("pending pairs")
// and the end tag is held back until the episode is complete, so a player sees a growing stream.
#pragma once
#include <optional>
#include <string>
#include <string_view>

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
    // The held end tag turned back into the end tag.
    static std::string restoreEndTag(std::string_view text);

    // Whole-file reading and replacing: a reader sees the old or the new text, never a part.
    static std::optional<std::string> readFile(const std::string& path);
    static bool writeFileAtomically(const std::string& path, std::string_view contents);
};
