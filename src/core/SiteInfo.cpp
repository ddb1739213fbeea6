/*
 * Binds each SiteInfo field to a key of the same name for the model's field mapping, including the
 * nested episode pages.
 */
#include "core/SiteInfo.h"

void SiteInfo::mapFields(FieldMapper& m) {
    m("site", site_);
    m("title", title_);
    m("logo", logo_);
    m("excute_js", excute_js_);
    m("excute_ua", excute_ua_);
    m("skip", skip_);
    m("redirect", redirect_);
    m("redirectUrl", redirectUrl_);
    m("siteSubMovies", siteSubMovies_);
}
