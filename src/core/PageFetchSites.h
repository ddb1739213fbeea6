// The source sites whose episode pages the stream-address finder fetches itself and shows as
// HTML text, instead of letting its web view load the page's address: their pages give the stream
// address only to a page that was not loaded from their own address. The download picker and the
// player's source selection both ask here.
#pragma once
#include <algorithm>
#include <array>
#include <string_view>

namespace PageFetchSites {

inline constexpr std::array<std::string_view, 2> kSiteKeys{"piaoyun", "xingkong"};

inline bool contains(std::string_view site) {
    return std::find(kSiteKeys.begin(), kSiteKeys.end(), site) != kSiteKeys.end();
}

} // namespace PageFetchSites
