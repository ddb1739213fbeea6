// The navigation bar and what it shows: per-screen navigation items (title or title view, left,
// right and back items) and bar button items.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class NavigationBar;

enum class BarButtonItemStyle { Plain, Bordered, Done };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
  public:
    using Action = std::function<void(BarButtonItem&)>;
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> v);
    static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, BarButtonItemStyle style,
                                                    Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> img, BarButtonItemStyle style,
                                                    Action action = nullptr);
    // Empty room of `width` points between neighbouring items.
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    std::shared_ptr<View> customView() const { return customView_; }
    bool isFixedSpace() const { return fixedSpace_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::shared_ptr<Image> image() const { return image_; }
    // The picture behind the back button when this item is a screen's back item.
    std::shared_ptr<Image> backButtonBackgroundImage() const { return backBackground_; }
    void setBackButtonBackgroundImage(std::shared_ptr<Image> img) { backBackground_ = std::move(img); }
    BarButtonItemStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    void setAction(Action a) { action_ = std::move(a); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // Runs the action (what a tap on the item's button does).
    void trigger();

    // The view the bar shows: the custom view, or a button made from title or image.
    std::shared_ptr<View> barView();

  private:
    BarButtonItem() = default;
    std::shared_ptr<View> customView_;
    std::shared_ptr<Button> button_;
    std::string title_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> backBackground_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    bool fixedSpace_ = false;
    int tag_ = 0;
    Action action_;
};

class NavigationItem {
  public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v);

    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // Left items from the left edge inward; right items from the right edge inward.
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool on);

    NavigationBar* bar() const { return bar_; }

  private:
    friend class NavigationBar;
    void changed();
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> left_, right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBack_ = false;
    NavigationBar* bar_ = nullptr;
};

class NavigationBar : public View {
  public:
    std::string className() const override { return "NavigationBar"; }
    static constexpr double kHeight = 44;
    static constexpr double kItemMargin = 8;

    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c);
    Color tintColor() const { return tint_; }
    void setTintColor(Color c);
    Color titleColor() const { return titleColor_; }
    void setTitleColor(Color c);
    Font titleFont() const { return titleFont_; }
    void setTitleFont(const Font& f);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    std::shared_ptr<Image> backgroundImage() const { return background_; }
    void setBackgroundImage(std::shared_ptr<Image> img);
    std::shared_ptr<Image> shadowImage() const { return shadow_; }
    void setShadowImage(std::shared_ptr<Image> img);

    // The items of the stack, bottom first; the last one is shown.
    void setItems(std::vector<NavigationItem*> items);
    // Forgets the items without redrawing (their owner is going away).
    void detachItems();
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

    // What is on the bar now (for tests and the shell).
    Label& titleLabel() { return *titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }
    // Runs when the back button is tapped (the navigation controller pops).
    std::function<void()> onBack;

    void layoutSubviews() override;
    void draw(cairo_t* cr) override;
    void refresh();

  protected:
    NavigationBar();
    friend class View;
    void didCreate() override;

  private:
    Color barTint_ = Color::white(0.97, 1);
    Color tint_ = Color::rgba(0, 0.478, 1);
    Color titleColor_ = Color::black();
    Font titleFont_ = Font::boldSystemFontOfSize(17);
    bool translucent_ = true;
    std::shared_ptr<Image> background_;
    std::shared_ptr<Image> shadow_;
    std::vector<NavigationItem*> items_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::vector<std::shared_ptr<View>> itemViews_;
};

} // namespace platform::ui
