// One title of the local library: its downloaded episodes counted, their size and state.
#pragma once
#include "core/BaseModel.h"

class VideoFolder : public MappedModel<VideoFolder> {
    MODEL_FIELD(std::int64_t, subCount, setSubCount)
    MODEL_FIELD(Text, videoId, setVideoId)
    MODEL_FIELD(Text, videoTitle, setVideoTitle)
    MODEL_FIELD(Text, poster, setPoster)
    MODEL_FIELD(float, folderSize, setFolderSize)
    MODEL_FIELD(std::uint64_t, downloadStatus, setDownloadStatus) // 0 downloading, 1 paused, 2 waiting

  protected:
    void mapFields(FieldMapper& m) override;
};
