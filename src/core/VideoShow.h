// One poster tile of a home or channel list.
#pragma once
#include "core/BaseModel.h"

class VideoShow : public MappedModel<VideoShow> {
    MODEL_FIELD(Text, vid, setVid)
    MODEL_FIELD(Text, title, setTitle)
    MODEL_FIELD(Text, poster, setPoster)
    MODEL_FIELD(Text, update_to, setUpdate_to)

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
