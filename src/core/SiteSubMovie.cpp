/*
 * Binds a page's episode range and episodes to keys, with the rename table mapping subMovies to
 * the key submovies.
 */
#include "core/SiteSubMovie.h"

void SiteSubMovie::mapFields(FieldMapper& m) {
    m("min", min_);
    m("max", max_);
    m("subMovies", subMovies_);
}

const std::map<std::string, std::string>& SiteSubMovie::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {{"subMovies", "submovies"}};
    return renames;
}
