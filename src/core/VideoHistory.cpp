/*
 * Hands the mapper the eleven history fields, each under a key spelled as its property name,
 * including the lower-case "videoid".
 */
#include "core/VideoHistory.h"

void VideoHistory::mapFields(FieldMapper& m) {
    m("m3u8Md5", m3u8Md5_);
    m("videoid", videoid_);
    m("videoTitle", videoTitle_);
    m("site", site_);
    m("numberTitle", numberTitle_);
    m("number", number_);
    m("viewTime", viewTime_);
    m("playtime", playtime_);
    m("isLocal", isLocal_);
    m("isPage", isPage_);
    m("isMp4", isMp4_);
}
