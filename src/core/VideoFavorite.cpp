/*
 * Lists the nine favourite fields for the mapper and pairs videoId with vid and tags with tagStr,
 * each pair naming the other as its key.
 */
#include "core/VideoFavorite.h"

void VideoFavorite::mapFields(FieldMapper& m) {
    m("videoId", videoId_);
    m("vid", vid_);
    m("title", title_);
    m("year", year_);
    m("poster", poster_);
    m("rating", rating_);
    m("rating_count", rating_count_);
    m("tags", tags_);
    m("tagStr", tagStr_);
}

const std::map<std::string, std::string>& VideoFavorite::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {
        {"videoId", "vid"}, {"vid", "videoId"}, {"tags", "tagStr"}, {"tagStr", "tags"}};
    return renames;
}
