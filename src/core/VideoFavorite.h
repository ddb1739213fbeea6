// One favourite title. The crossed renames let one class read the detail's dictionary
// ("vid", "tagStr") and the stored favourites ("videoId", "tags").
#pragma once
#include "core/BaseModel.h"

class VideoFavorite : public MappedModel<VideoFavorite> {
    MODEL_FIELD(Text, videoId, setVideoId)
    MODEL_FIELD(Text, vid, setVid)
    MODEL_FIELD(Text, title, setTitle)
    MODEL_FIELD(Text, year, setYear)
    MODEL_FIELD(Text, poster, setPoster)
    MODEL_FIELD(Text, rating, setRating)
    MODEL_FIELD(Text, rating_count, setRating_count)
    MODEL_FIELD(Text, tags, setTags)
    MODEL_FIELD(Text, tagStr, setTagStr)

  protected:
    void mapFields(FieldMapper& m) override;

  public:
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
