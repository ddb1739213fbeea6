// One source site of a title: its name, page script and user agent, and its episode pages.
#pragma once
#include "core/BaseModel.h"
#include "core/SiteSubMovie.h"

class SiteInfo : public MappedModel<SiteInfo> {
    MODEL_FIELD(Text, site, setSite)
    MODEL_FIELD(Text, title, setTitle)
    MODEL_FIELD(Text, logo, setLogo)
    MODEL_FIELD(Text, excute_js, setExcute_js)
    MODEL_FIELD(Text, excute_ua, setExcute_ua)
    MODEL_FIELD(float, skip, setSkip)
    MODEL_FIELD(bool, redirect, setRedirect)
    MODEL_FIELD(Text, redirectUrl, setRedirectUrl)
    MODEL_FIELD(ModelList<SiteSubMovie>, siteSubMovies, setSiteSubMovies)

  protected:
    void mapFields(FieldMapper& m) override;
};
