// One entry of an ad source list: which network and form of ad, with the network's keys.
#pragma once
#include "core/BaseModel.h"

class AdConfig : public MappedModel<AdConfig> {
    MODEL_FIELD(std::uint64_t, adId, setAdId)
    MODEL_FIELD(Text, appkey, setAppkey)
    MODEL_FIELD(Text, placeid, setPlaceid)
    MODEL_FIELD(std::int64_t, count, setCount)
    MODEL_FIELD(std::int64_t, position, setPosition)
    MODEL_FIELD(bool, native, setNative)
    MODEL_FIELD(std::int64_t, close_size, setClose_size)
    MODEL_FIELD(bool, click_close, setClick_close)

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
