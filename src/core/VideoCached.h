// One downloaded episode (a row of the downloads table) with the flags of the download screens.
#pragma once
#include "core/BaseModel.h"

class VideoCached : public MappedModel<VideoCached> {
    MODEL_FIELD(Text, videoid, setVideoid)
    MODEL_FIELD(Text, videoTitle, setVideoTitle)
    MODEL_FIELD(Text, number, setNumber)
    MODEL_FIELD(Text, numberTitle, setNumberTitle)
    MODEL_FIELD(Text, site, setSite)
    MODEL_FIELD(Text, m3u8Url, setM3u8Url)
    MODEL_FIELD(Text, playUrl, setPlayUrl)
    MODEL_FIELD(Text, m3u8UrlMd5, setM3u8UrlMd5)                // the episode key
    MODEL_FIELD(std::optional<std::int64_t>, status, setStatus) // 0 pending, 1 complete
    MODEL_FIELD(std::optional<std::int64_t>, filesize,
                setFilesize) // total bytes (an estimate for segmented streams)
    MODEL_FIELD(std::optional<std::int64_t>, completedsize, setCompletedsize) // bytes downloaded
    MODEL_FIELD(bool, isDownloading, setIsDownloading)
    MODEL_FIELD(Text, lastUpdateTime, setLastUpdateTime)
    MODEL_FIELD(Text, poster, setPoster)
    MODEL_FIELD(bool, completed, setCompleted)
    MODEL_FIELD(bool, isWaiting, setIsWaiting)
    MODEL_FIELD(bool, isMp4, setIsMp4)

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
