/*
 * Binds each VideoCached field to a key of the same name for the model's field mapping; the rename
 * table sends isMp4 to the VIDEOS column name VIDEO_IS_MP4 instead.
 */
#include "core/VideoCached.h"

void VideoCached::mapFields(FieldMapper& m) {
    m("videoid", videoid_);
    m("videoTitle", videoTitle_);
    m("number", number_);
    m("numberTitle", numberTitle_);
    m("site", site_);
    m("m3u8Url", m3u8Url_);
    m("playUrl", playUrl_);
    m("m3u8UrlMd5", m3u8UrlMd5_);
    m("status", status_);
    m("filesize", filesize_);
    m("completedsize", completedsize_);
    m("isDownloading", isDownloading_);
    m("lastUpdateTime", lastUpdateTime_);
    m("poster", poster_);
    m("completed", completed_);
    m("isWaiting", isWaiting_);
    m("isMp4", isMp4_);
}

const std::map<std::string, std::string>& VideoCached::replacedKeyFromPropertyName() const {
    // Built once and returned by reference on every call.
    static const std::map<std::string, std::string> renames = {{"isMp4", "VIDEO_IS_MP4"}};
    return renames;
}
