#include "core/VideoPlay.h"

void VideoPlay::mapFields(FieldMapper& m) {
    m("vid", vid_);
    m("title", title_);
    m("number", number_);
    m("m3u8", m3u8_);
    m("vodurl", vodurl_);
    m("playMethod", playMethod_);
    m("downloadMethod", downloadMethod_);
    m("isMp4", isMp4_);
    m("allow_mp4download", allow_mp4download_);
    m("definitionDownload", definitionDownload_);
    m("play_urls", play_urls_);
}

const std::map<std::string, std::string>& VideoPlay::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {
        {"vid", "id"}, {"playMethod", "vod_method"}, {"downloadMethod", "allow_download"}};
    return renames;
}
