// One episode of one site: its stream address, page address and how it plays and downloads.
#pragma once
#include "core/BaseModel.h"

class VideoPlay : public MappedModel<VideoPlay> {
    MODEL_FIELD(Text, vid, setVid)
    MODEL_FIELD(Text, title, setTitle)
    MODEL_FIELD(std::uint64_t, number, setNumber)
    MODEL_FIELD(Text, m3u8, setM3u8)
    MODEL_FIELD(Text, vodurl, setVodurl)
    MODEL_FIELD(std::uint64_t, playMethod, setPlayMethod)
    MODEL_FIELD(std::uint64_t, downloadMethod, setDownloadMethod)
    MODEL_FIELD(bool, isMp4, setIsMp4)
    MODEL_FIELD(bool, allow_mp4download, setAllow_mp4download)
    MODEL_FIELD(bool, definitionDownload, setDefinitionDownload)
    MODEL_FIELD(std::optional<nlohmann::json>, play_urls, setPlay_urls) // definition name -> stream address

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
