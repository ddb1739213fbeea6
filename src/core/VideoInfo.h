// The detail of one title, as the detail script and the search results give it.
#pragma once
#include "core/BaseModel.h"

// Most fields are Text; isfinish, updated and comment_force are bool, and total and updated_to are
// 64-bit integers.
class VideoInfo : public MappedModel<VideoInfo> {
    MODEL_FIELD(Text, vid, setVid)
    MODEL_FIELD(Text, vtype, setVtype)
    MODEL_FIELD(Text, title, setTitle)
    MODEL_FIELD(Text, en_title, setEn_title)
    MODEL_FIELD(Text, director, setDirector)
    MODEL_FIELD(Text, performer, setPerformer)
    MODEL_FIELD(Text, genres, setGenres)
    MODEL_FIELD(Text, alias, setAlias)
    MODEL_FIELD(Text, poster, setPoster)
    MODEL_FIELD(Text, intro, setIntro)
    MODEL_FIELD(Text, tagStr, setTagStr)
    MODEL_FIELD(Text, year, setYear)
    MODEL_FIELD(Text, area, setArea)
    MODEL_FIELD(bool, isfinish, setIsfinish)
    MODEL_FIELD(Text, rating, setRating)
    MODEL_FIELD(Text, rating_count, setRating_count)
    MODEL_FIELD(Text, submovie_count, setSubmovie_count)
    MODEL_FIELD(Text, releaseDate, setReleaseDate)
    MODEL_FIELD(Text, releaseArea, setReleaseArea)
    MODEL_FIELD(bool, updated, setUpdated)
    MODEL_FIELD(std::int64_t, total, setTotal)
    MODEL_FIELD(std::int64_t, updated_to, setUpdated_to)
    MODEL_FIELD(bool, comment_force, setComment_force)
    MODEL_FIELD(Text, share_url, setShare_url)
    MODEL_FIELD(Text, sharewords_weixin_session, setSharewords_weixin_session)
    MODEL_FIELD(Text, sharewords_weixin_timeline, setSharewords_weixin_timeline)

  protected:
    // Hands every declared field to the mapper under its property name; a new MODEL_FIELD must
    // also be added there, or it is never filled.
    void mapFields(FieldMapper& m) override;

  public:
    // Seven property names whose keys differ from the name, among them vid read as "id" and
    // releaseDate as "release_date".
    const std::map<std::string, std::string>& replacedKeyFromPropertyName() const override;
};
