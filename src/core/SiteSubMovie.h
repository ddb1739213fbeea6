// One page of a site's episodes: the range of episode numbers and the episodes.
#pragma once
#include "core/BaseModel.h"
#include "core/VideoPlay.h"

class SiteSubMovie : public MappedModel<SiteSubMovie> {
    MODEL_FIELD(std::int64_t, min, setMin)
    MODEL_FIELD(std::int64_t, max, setMax)
    MODEL_FIELD(ModelList<VideoPlay>, subMovies, setSubMovies)

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
