// A row of titled segments that scrolls sideways when the segments are wider than the control:
// equal widths (the control's width shared out, but never narrower than the widest title with 5
// points on each side), or a fixed width each. The selected segment is marked by a
// stripe or a small arrow at the bottom edge, over anything else drawn on the row; optional dividers stand at
// each segment's right edge. A tap selects a segment and sends ValueChanged; a sideways drag scrolls.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform::widgets {

class SegmentIndicatorView;

enum class SelectionIndicator { Stripe, Arrow, None };

struct SegmentTextStyle {
    ui::Font font = ui::Font::systemFontOfSize(14);
    ui::Color color = ui::Color::black();
};

class SegmentedControl : public ui::Control {
  public:
    std::string className() const override { return "SegmentedControl"; }

    const std::vector<std::string>& sectionTitles() const { return titles_; }
    void setSectionTitles(std::vector<std::string> titles);
    int selectedSegmentIndex() const { return selected_; }
    // Selects without sending ValueChanged, scrolling the segment into view.
    void setSelectedSegmentIndex(int index);

    // 0: equal widths as above.
    double fixedSegmentWidth() const { return fixedWidth_; }
    void setFixedSegmentWidth(double w);
    double segmentWidth() const;
    ui::Rect segmentRect(int index) const; // in content coordinates
    double contentWidth() const;
    double scrollOffset() const { return bounds().x(); }
    void setScrollOffset(double x);

    SegmentTextStyle titleTextStyle() const { return titleStyle_; }
    void setTitleTextStyle(SegmentTextStyle s);
    SegmentTextStyle selectedTitleTextStyle() const { return selectedStyle_; }
    void setSelectedTitleTextStyle(SegmentTextStyle s);

    SelectionIndicator selectionIndicator() const { return indicator_; }
    void setSelectionIndicator(SelectionIndicator i);
    ui::Color selectionIndicatorColor() const { return indicatorColor_; }
    void setSelectionIndicatorColor(ui::Color c);
    double selectionIndicatorHeight() const { return indicatorHeight_; }
    void setSelectionIndicatorHeight(double h);
    // Moves the stripe from its place along the bottom edge (a negative bottom lowers it).
    ui::EdgeInsets selectionIndicatorEdgeInsets() const { return indicatorInsets_; }
    void setSelectionIndicatorEdgeInsets(ui::EdgeInsets e);
    ui::Rect selectionIndicatorRect() const; // in content coordinates

    std::optional<ui::Color> dividerColor() const { return dividerColor_; }
    void setDividerColor(std::optional<ui::Color> c); // none: no dividers

    void draw(cairo_t* cr) override;
    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    void touchesMoved(const std::vector<ui::Touch>& touches) override;
    void touchesEnded(const std::vector<ui::Touch>& touches) override;
    void setFrame(ui::Rect r) override;

  protected:
    SegmentedControl();
    friend class ui::View;
    void didCreate() override;

  private:
    void clampScroll();
    void refreshIndicator();
    std::shared_ptr<SegmentIndicatorView> indicatorView_;
    std::vector<std::string> titles_;
    int selected_ = 0;
    double fixedWidth_ = 0;
    SegmentTextStyle titleStyle_;
    SegmentTextStyle selectedStyle_{ui::Font::systemFontOfSize(14), ui::Color::rgb255(55, 179, 252)};
    SelectionIndicator indicator_ = SelectionIndicator::Stripe;
    ui::Color indicatorColor_ = ui::Color::rgb255(55, 179, 252);
    double indicatorHeight_ = 2.5;
    ui::EdgeInsets indicatorInsets_;
    std::optional<ui::Color> dividerColor_;
    double touchStartX_ = 0;
    double offsetStartX_ = 0;
    bool dragging_ = false;
};

} // namespace platform::widgets
