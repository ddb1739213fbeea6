#include "platform/ui/Image.h"
#include "resources/DrawnImages.h"

#include <filesystem>
#include <gtest/gtest.h>

using platform::ui::Image;

namespace {

// Every picture the drawing code knows is in the resource folder, where named images are found,
// at the size it is drawn at.
TEST(ResourceImagesTest, EveryDrawnPictureIsFoundByName) {
    for (auto& d : resources::drawnImages()) {
        SCOPED_TRACE(d.name);
        if (d.fixedScale) {
            auto img = Image::fromFile(Image::resourceDirectory() + "/images/" + d.name, d.scale);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->pixelWidth(), int(d.width * d.scale));
            EXPECT_EQ(img->pixelHeight(), int(d.height * d.scale));
            continue;
        }
        auto img = Image::named(d.name);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->scale(), 2);
        EXPECT_EQ(img->size(), (platform::Size{d.width, d.height}));
        EXPECT_TRUE(std::filesystem::exists(Image::resourceDirectory() + "/images/" + d.name + ".png"));
    }
    // Names written with their file ending find the same picture.
    EXPECT_EQ(Image::named("play_nor.png")->size(), Image::named("play_nor")->size());
}

} // namespace
