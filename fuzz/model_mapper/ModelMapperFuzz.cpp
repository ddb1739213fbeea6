// Filling the data models from JSON the operator sends (with key renames, number, text and flag
// conversions and lists of models) and writing them back as dictionaries. Every model class reads
// the same input, as a dictionary and as a list of dictionaries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/AdConfig.h"
#include "core/ApiResponse.h"
#include "core/SiteInfo.h"
#include "core/SiteSubMovie.h"
#include "core/VideoCached.h"
#include "core/VideoFavorite.h"
#include "core/VideoFolder.h"
#include "core/VideoHistory.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "core/VideoShow.h"

namespace {

template <class Model> void mapInto(const platform::Json& value) {
    if (auto model = Model::initWithDic(value)) (void)model->toDictionary().dump();
    if (auto list = Model::arrayWithList(value))
        for (const auto& model : *list)
            (void)model->toDictionary();
}

template <class... Models> void mapIntoEach(const platform::Json& value) {
    (mapInto<Models>(value), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = platform::Json::parse(text, nullptr, false);
    if (value.is_discarded()) return 0;
    mapIntoEach<AdConfig, ApiResponse, SiteInfo, SiteSubMovie, VideoCached, VideoFavorite, VideoFolder,
                VideoHistory, VideoInfo, VideoPlay, VideoShow>(value);
    return 0;
}
