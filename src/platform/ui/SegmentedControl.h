// A row of titled segments of which one is selected; a tap on another segment selects it and
// sends ValueChanged. Selecting from code sends nothing.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform::ui {

class SegmentedControl : public Control {
  public:
    std::string className() const override { return "SegmentedControl"; }
    static constexpr int kNoSegment = -1;
    static constexpr double kHeight = 29;

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    void insertSegmentWithTitle(const std::string& title, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(int index) const;
    void setTitleForSegmentAtIndex(const std::string& title, int index);
    bool isEnabledForSegmentAtIndex(int index) const;
    void setEnabledForSegmentAtIndex(bool on, int index);

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    // A momentary control shows a tapped segment only while the finger is down.
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }

    Color tintColor() const { return tint_; }
    void setTintColor(Color c);
    // Title font and colour per state (normal or selected); unset ones follow the tint.
    void setTitleFont(const Font& f, unsigned state = ControlStateNormal);
    void setTitleColor(Color c, unsigned state = ControlStateNormal);
    Font titleFontForState(unsigned state) const;
    Color titleColorForState(unsigned state) const;

    // Segment under a point of the control, or kNoSegment.
    int segmentAtPoint(Point p) const;
    Rect rectForSegment(int index) const;

    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

  protected:
    SegmentedControl();
    explicit SegmentedControl(const std::vector<std::string>& items);
    explicit SegmentedControl(Rect frame);
    friend class View;

  private:
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    int selected_ = kNoSegment;
    int pressed_ = kNoSegment;
    bool momentary_ = false;
    Color tint_ = Color::rgba(0, 0.478, 1);
    std::map<unsigned, Font> fonts_;
    std::map<unsigned, Color> colors_;
};

} // namespace platform::ui
