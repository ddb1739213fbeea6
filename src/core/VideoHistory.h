// One watched episode of the viewing history, with the position reached.
#pragma once
#include "core/BaseModel.h"

class VideoHistory : public MappedModel<VideoHistory> {
    MODEL_FIELD(Text, m3u8Md5, setM3u8Md5)
    MODEL_FIELD(Text, videoid, setVideoid)
    MODEL_FIELD(Text, videoTitle, setVideoTitle)
    MODEL_FIELD(Text, site, setSite)
    MODEL_FIELD(Text, numberTitle, setNumberTitle)
    MODEL_FIELD(Text, number, setNumber)
    MODEL_FIELD(Text, viewTime, setViewTime)
    MODEL_FIELD(float, playtime, setPlaytime) // seconds; 0 means watched to the end
    MODEL_FIELD(bool, isLocal, setIsLocal)
    MODEL_FIELD(bool, isPage, setIsPage)
    MODEL_FIELD(bool, isMp4, setIsMp4)

  protected:
    void mapFields(FieldMapper& m) override;
};
