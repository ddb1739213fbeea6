#include "core/VideoShow.h"

void VideoShow::mapFields(FieldMapper& m) {
    m("vid", vid_);
    m("title", title_);
    m("poster", poster_);
    m("update_to", update_to_);
}

const std::map<std::string, std::string>& VideoShow::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {{"vid", "id"}};
    return renames;
}
