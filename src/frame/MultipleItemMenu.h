// A single-choice menu that slides up from the bottom of a view over a dimmed backdrop: a title
// bar, a scrolling list of items with a check mark on the chosen one, and a cancel button. The
// choice goes to the delegate, which the menu keeps alive.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

class MultipleItemMenu;

class MultipleMenuDelegate {
  public:
    virtual ~MultipleMenuDelegate() = default;
    virtual void menuItemDidClick(MultipleItemMenu& menu, unsigned index) = 0;
};

class MultipleItemMenu : public platform::ui::View,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TableViewDelegate,
                         public platform::ui::GestureRecognizerDelegate {
  public:
    std::string className() const override { return "MultipleItemMenu"; }

    static constexpr double kPanelHeight = 260;
    static constexpr double kTitleHeight = 40;  // lb_height
    static constexpr double kButtonHeight = 40; // btn_height
    static constexpr double kRowHeight = 35;
    static constexpr double kSlideDuration = 0.3;
    static constexpr const char* kCellIdentifier = "ItemTableIdentifier";

    // Keeps the target view and the title; builds nothing yet.
    static std::shared_ptr<MultipleItemMenu> init(std::shared_ptr<platform::ui::View> targetView,
                                                  const std::string& title);
    void buildView(const std::vector<std::string>& items);
    void show();
    void dismiss();

    // --- table
    int tableViewNumberOfRowsInSection(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell>
    tableViewCellForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::ui::TableView&,
                                                           platform::ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override;
    // Only touches on the backdrop itself reach the dismissing tap.
    bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&,
                                             const platform::ui::Touch&) override;

    // --- properties
    std::shared_ptr<platform::ui::View> view_panel() const { return view_panel_; }
    std::shared_ptr<platform::ui::View> view_title() const { return view_title_; }
    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Button> btn_dismiss() const { return btn_dismiss_; }
    std::shared_ptr<platform::ui::TableView> tb_items() const { return tb_items_; }
    unsigned selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(unsigned i) { selectedIndex_ = i; }
    std::shared_ptr<platform::ui::View> targetView() const { return targetView_; }
    void setTargetView(std::shared_ptr<platform::ui::View> v) { targetView_ = std::move(v); }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    std::shared_ptr<MultipleMenuDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<MultipleMenuDelegate> d) { delegate_ = std::move(d); }

    ~MultipleItemMenu() override;

  protected:
    MultipleItemMenu() = default;
    friend class platform::ui::View;

  private:
    std::shared_ptr<platform::ui::LayoutConstraint> panelBottomConstraint_;
    std::shared_ptr<platform::ui::View> view_panel_;
    std::shared_ptr<platform::ui::View> view_title_;
    std::shared_ptr<platform::ui::Label> lb_title_;
    std::shared_ptr<platform::ui::Button> btn_dismiss_;
    std::shared_ptr<platform::ui::TableView> tb_items_;
    unsigned selectedIndex_ = 0;
    std::shared_ptr<platform::ui::View> targetView_;
    std::vector<std::string> items_;
    std::string title_;
    std::shared_ptr<MultipleMenuDelegate> delegate_;
    unsigned showCount_ = 0; // a slide-down that ends after a new show leaves the menu up
};
