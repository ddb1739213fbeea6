/*
 * Maps each ad-source field to its JSON key, with adId read from the key "id".
 */
#include "core/AdConfig.h"

void AdConfig::mapFields(FieldMapper& m) {
    m("adId", adId_);
    m("appkey", appkey_);
    m("placeid", placeid_);
    m("count", count_);
    m("position", position_);
    m("native", native_);
    m("close_size", close_size_);
    m("click_close", click_close_);
}

const std::map<std::string, std::string>& AdConfig::replacedKeyFromPropertyName() const {
    static const std::map<std::string, std::string> renames = {{"adId", "id"}};
    return renames;
}
