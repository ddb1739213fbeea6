/*
 * Hands the mapper all 26 detail fields under their property names, in the order the header
 * declares them. replacedKeyFromPropertyName then gives seven of those names other keys, so that,
 * for example, vid is looked up as "id", performer as "actor" and tagStr as "tags". The remaining
 * nineteen keep their own names.
 */
#include "core/VideoInfo.h"

void VideoInfo::mapFields(FieldMapper& m) {
    m("vid", vid_);
    m("vtype", vtype_);
    m("title", title_);
    m("en_title", en_title_);
    m("director", director_);
    m("performer", performer_);
    m("genres", genres_);
    m("alias", alias_);
    m("poster", poster_);
    m("intro", intro_);
    m("tagStr", tagStr_);
    m("year", year_);
    m("area", area_);
    m("isfinish", isfinish_);
    m("rating", rating_);
    m("rating_count", rating_count_);
    m("submovie_count", submovie_count_);
    m("releaseDate", releaseDate_);
    m("releaseArea", releaseArea_);
    m("updated", updated_);
    m("total", total_);
    m("updated_to", updated_to_);
    m("comment_force", comment_force_);
    m("share_url", share_url_);
    m("sharewords_weixin_session", sharewords_weixin_session_);
    m("sharewords_weixin_timeline", sharewords_weixin_timeline_);
}

// The map is a function-local static, built once on first call, so the returned reference stays
// valid for the whole process; names missing from it, such as title or year, have no replacement.
const std::map<std::string, std::string>& VideoInfo::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {{"vid", "id"},
                                                               {"vtype", "type"},
                                                               {"performer", "actor"},
                                                               {"alias", "alias_title"},
                                                               {"tagStr", "tags"},
                                                               {"releaseDate", "release_date"},
                                                               {"releaseArea", "release_area"}};
    return renames;
}
