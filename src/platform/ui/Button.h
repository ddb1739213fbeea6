// A push button: per-state title, title colour, image and background image, edge insets, and the
// control's target-action pairs.
#pragma once
#include <map>
#include <memory>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

enum class ButtonType { Custom, System };

class Button : public Control {
  public:
    static std::shared_ptr<Button> buttonWithType(ButtonType t);
    std::string className() const override { return "Button"; }
    ButtonType buttonType() const { return type_; }

    // Per-state values; a state without its own value shows the normal state's value.
    void setTitle(const std::string& title, unsigned state = ControlStateNormal);
    void setTitleColor(Color c, unsigned state = ControlStateNormal);
    void setTitleShadowColor(Color c, unsigned state = ControlStateNormal);
    Color titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> img, unsigned state = ControlStateNormal);
    void setBackgroundImage(std::shared_ptr<Image> img, unsigned state = ControlStateNormal);
    std::string titleForState(unsigned state) const;
    Color titleColorForState(unsigned state) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title and image views (made on first use; the title label's font is the button's font).
    Label& titleLabel();
    ImageView& imageView();
    bool hasTitleLabel() const { return titleLabel_ != nullptr; }
    bool hasImageView() const { return imageView_ != nullptr; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e);
    // A "title ▾" button: the image stands right of the title, `gap` points after it, the pair
    // centred in the content (title and image insets no longer apply), and it is drawn in the
    // title's colour, so the arrow shows wherever the title does. Follows later titles and images.
    static constexpr double kArrowGap = 4;
    void setImageAfterTitle(double gap = kArrowGap);
    std::optional<double> imageAfterTitleGap() const { return arrowGap_; }
    struct TitleImageFrames {
        Rect title, image;
    };
    // Where title and image go in `content` when the image follows the title.
    static TitleImageFrames titleThenImage(Rect content, Size title, Size image, double gap);
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size s) const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr) override;

  protected:
    Button();
    explicit Button(Rect frame);
    friend class View;
    void stateDidChange() override;

  private:
    void refreshContent();
    template <class T> static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> titleShadowColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImage_ = true;
    std::optional<double> arrowGap_;
    // The last image drawn in a title colour, kept until the image or the colour changes.
    std::shared_ptr<Image> tintSource_, tinted_;
    Color tintColour_;
};

} // namespace platform::ui
