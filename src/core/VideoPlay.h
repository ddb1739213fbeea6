// One episode of one site: its stream address, page address and how it plays and downloads.
#pragma once
#include "core/BaseModel.h"

class VideoPlay : public MappedModel<VideoPlay> {
    MODEL_FIELD(Text, vid, setVid)
    MODEL_FIELD(Text, title, setTitle)
  public:
    std::uint64_t number() const { return number_; }
    void setNumber(std::uint64_t number) {
        number_ = number;
        givenNumber_ = number;
    }
    // The episode number when it was given as a whole number that a long holds. An absent,
    // negative, fractional or non-numeric number reads as some other number in number() (0, or
    // its whole part) and must not name another episode's folder.
    std::optional<std::uint64_t> wholeNumber() const;

  private:
    std::uint64_t number_{};
    std::optional<platform::Json> givenNumber_; // the number as the reply gave it
    MODEL_FIELD(Text, m3u8, setM3u8)
    MODEL_FIELD(Text, vodurl, setVodurl)
    MODEL_FIELD(std::uint64_t, playMethod, setPlayMethod)
    MODEL_FIELD(std::uint64_t, downloadMethod, setDownloadMethod)
    MODEL_FIELD(bool, isMp4, setIsMp4)
    MODEL_FIELD(bool, allow_mp4download, setAllow_mp4download)
    MODEL_FIELD(bool, definitionDownload, setDefinitionDownload)
    MODEL_FIELD(std::optional<platform::Json>, play_urls, setPlay_urls) // definition name -> stream address

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
