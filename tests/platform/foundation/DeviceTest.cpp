/*
 * Tests that Device keeps its vendor and advertising identifiers as files in the data folder, that
 * the idiom picks the screen size, and that Paths builds its subfolders under a data folder and
 * refuses one it cannot use. Each test that touches the data folder holds a DataFolder, which
 * points Paths at a fresh temporary folder so identifiers stored by one test cannot reach the
 * next.
 */
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

using platform::Device;
using platform::Paths;

namespace {
// Points the data folder at a fresh folder for one test and back afterwards.
class DataFolder {
  public:
    DataFolder() : saved_(Paths::dataDir()) { EXPECT_TRUE(Paths::setDataDir(dir_.path())); }
    // The destructor body runs before the members are destroyed, so the old folder is restored
    // before the temporary one is removed.
    ~DataFolder() { Paths::setDataDir(saved_); }
    const std::string& path() const { return dir_.path(); }

  private:
    support::TempDir dir_;
    std::string saved_;
};
} // namespace

TEST(DeviceTest, IdentifiersAreUppercaseUuidsKeptInTheDataFolder) {
    std::string vendor, ads;
    {
        DataFolder data;
        vendor = Device::current().identifierForVendor();
        ads = Device::current().advertisingIdentifier();
        // Uppercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, A or
        // B.
        EXPECT_TRUE(std::regex_match(
            vendor, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << vendor;
        EXPECT_NE(vendor, ads);
        // Asking again returns the stored value instead of making a new one.
        EXPECT_EQ(Device::current().identifierForVendor(), vendor);
        EXPECT_EQ(Device::current().advertisingIdentifier(), ads);

        // A damaged file is replaced by a fresh identifier rather than handed out.
        std::ofstream(Paths::library() + "/identifierForVendor") << "garbage";
        std::string fresh = Device::current().identifierForVendor();
        EXPECT_NE(fresh, "garbage");
        EXPECT_EQ(Device::current().identifierForVendor(), fresh);
    }
    DataFolder other;
    // The new data folder holds no stored file, so a different identifier is made.
    EXPECT_NE(Device::current().identifierForVendor(), vendor); // another installation
}

TEST(DeviceTest, IdiomSetsTheScreenSize) {
    Device& d = Device::current();
    d.setIdiom(platform::Idiom::Pad);
    EXPECT_TRUE(d.isPad());
    EXPECT_EQ(d.screenSize(), (platform::Size{768, 1024}));
    d.setIdiom(platform::Idiom::Phone);
    EXPECT_EQ(d.screenSize(), (platform::Size{320, 568}));
}

TEST(PathsTest, DataFolderGetsItsSubfoldersAndRefusesWhatCannotBeWritten) {
    DataFolder data;
    for (const std::string& p : {Paths::documents(), Paths::caches(), Paths::library(), Paths::temporary()}) {
        struct stat st {};
        EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
        // rfind from position 0 matches only at the start, so this checks that each path begins
        // with the data folder.
        EXPECT_EQ(p.rfind(data.path(), 0), 0u) << p;
    }
    EXPECT_EQ(Paths::caches(), data.path() + "/Library/Caches");

    std::string before = Paths::dataDir();
    std::ofstream(data.path() + "/plainfile") << "x";
    std::string error;
    // A folder cannot be made beneath a plain file, so this must fail and fill error.
    EXPECT_FALSE(Paths::setDataDir(data.path() + "/plainfile/sub", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Paths::setDataDir(""));
    EXPECT_EQ(Paths::dataDir(), before);
}
