// A property-list file as the program reads it at start (favourites, search history, settings,
// the defaults), XML or binary, and the same value written back: what was written reads back as
// itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Expect.h"
#include "platform/foundation/PropertyList.h"

using platform::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = PropertyList::parse(text);
    if (!value) return 0;
    // Some values have no form of their own in a written list (dates become numbers, members that
    // are null are left out): after one round the value is stable.
    const auto xml = PropertyList::toXml(*value);
    if (!xml) return 0;
    const auto once = PropertyList::parse(*xml);
    FUZZ_EXPECT(once.has_value());
    const auto xmlAgain = PropertyList::toXml(*once);
    FUZZ_EXPECT(xmlAgain.has_value());
    const auto twice = PropertyList::parse(*xmlAgain);
    FUZZ_EXPECT(twice && *twice == *once);
    return 0;
}
