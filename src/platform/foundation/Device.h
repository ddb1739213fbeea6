// Facts about the device and the application: idiom, screen, identifiers, version. Set once by
// the command line (or a test) before the application starts.
#pragma once
#include <string>

namespace platform {

enum class Idiom { Phone, Pad, Unspecified };

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

class Device {
  public:
    static Device& current();

    Idiom idiom() const { return idiom_; }
    void setIdiom(Idiom i); // also sets the screen size: 320x568 phone, 768x1024 tablet
    bool isPad() const { return idiom_ == Idiom::Pad; }

    Size screenSize() const { return screen_; } // points, portrait
    void setScreenSize(Size s) { screen_ = s; }
    double scale() const { return scale_; }
    void setScale(double s) { scale_ = s; }

    // Upper-case UUID text, made once and kept in the data folder.
    std::string identifierForVendor() const;
    std::string advertisingIdentifier() const;

    std::string bundleIdentifier() const { return bundleId_; }
    void setBundleIdentifier(std::string s) { bundleId_ = std::move(s); }
    std::string shortVersion() const { return shortVersion_; }
    void setShortVersion(std::string s) { shortVersion_ = std::move(s); }
    std::string systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string s) { systemVersion_ = std::move(s); }

  private:
    Idiom idiom_ = Idiom::Phone;
    Size screen_{320, 568};
    double scale_ = 2.0;
    std::string bundleId_ = "com.tavex.video";
    std::string shortVersion_ = "2.3";
    std::string systemVersion_ = "7.1";
};

} // namespace platform
