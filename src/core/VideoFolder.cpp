/*
 * Hands the mapper the six library-folder fields, each under a key spelled as its property name.
 */
#include "core/VideoFolder.h"

void VideoFolder::mapFields(FieldMapper& m) {
    m("subCount", subCount_);
    m("videoId", videoId_);
    m("videoTitle", videoTitle_);
    m("poster", poster_);
    m("folderSize", folderSize_);
    m("downloadStatus", downloadStatus_);
}
