// A row of dots, one per page, the current one highlighted. A tap left or right of the current
// dot moves one page that way and sends ValueChanged.
#pragma once
#include "platform/ui/Control.h"

namespace platform::ui {

class PageControl : public Control {
  public:
    std::string className() const override { return "PageControl"; }
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int page); // clamped; sends nothing
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on);
    Color pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(Color c);
    Color currentPageIndicatorTintColor() const { return currentColor_; }
    void setCurrentPageIndicatorTintColor(Color c);

    Size sizeForNumberOfPages(int n) const;
    Rect rectForDot(int page) const;

    Size intrinsicContentSize() const override { return sizeForNumberOfPages(pages_); }
    void draw(cairo_t* cr) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

  protected:
    PageControl();
    explicit PageControl(Rect frame);
    friend class View;

  private:
    void updateVisibility();
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color::white(1, 0.35);
    Color currentColor_ = Color::white();
};

} // namespace platform::ui
