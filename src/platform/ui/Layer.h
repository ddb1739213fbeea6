// A view's layer, or a free-standing layer added to one: corner radius, border, shadow, its own
// drawing and sublayers.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

// Declares cairo's context type by name, so this header does not need to include cairo.
typedef struct _cairo cairo_t;

namespace platform::ui {

// Derives from enable_shared_from_this because removeFromSuperlayer calls shared_from_this; that
// only works for layers already owned by a shared_ptr.
class Layer : public std::enable_shared_from_this<Layer> {
  public:
    // The constructor is protected, so create() is the way to make a layer, and every layer made
    // this way is shared-owned from the start.
    static std::shared_ptr<Layer> create() { return std::shared_ptr<Layer>(new Layer()); }
    virtual ~Layer() = default;

    Rect frame() const { return frame_; }
    void setFrame(Rect r) { frame_ = r; }
    // The centre of the frame, in the superlayer's coordinates.
    Point position() const { return {frame_.midX(), frame_.midY()}; }
    // Moves the frame so that its midpoint lands on `p` and keeps its size. For example, a 100×40
    // frame given position (50, 50) gets origin (0, 30).
    void setPosition(Point p) { frame_.origin = {p.x - frame_.width() / 2, p.y - frame_.height() / 2}; }
    Rect bounds() const { return Rect(0, 0, frame_.width(), frame_.height()); }
    // Resizes the frame about its current centre. Only the width and height of `r` are used; its
    // origin is ignored.
    void setBounds(Rect r) {
        // Reads the centre before the frame changes; the new frame is laid out around it.
        Point c = position();
        frame_ = Rect(c.x - r.width() / 2, c.y - r.height() / 2, r.width(), r.height());
    }
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool on) { masksToBounds_ = on; }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c) { shadowColor_ = c; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o) { shadowOpacity_ = o; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r) { shadowRadius_ = r; }
    bool hidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    double opacity() const { return opacity_; }
    void setOpacity(double o) { opacity_ = o; }

    // Custom drawing in the layer's own coordinates (origin at its top-left corner).
    virtual void drawInContext(cairo_t* cr);
    // Called by drawInContext with the context and this layer when it is set; with no drawer the
    // layer draws nothing of its own.
    std::function<void(cairo_t*, const Layer&)> drawer;

    void addSublayer(std::shared_ptr<Layer> l);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }

  protected:
    Layer() = default;

  private:
    Rect frame_;
    Color background_ = Color::clear();
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool masksToBounds_ = false;
    Color shadowColor_ = Color::black();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    bool hidden_ = false;
    double opacity_ = 1;
    // Owning references. Together with the non-owning back-pointer below, they are kept consistent
    // only through addSublayer and removeFromSuperlayer.
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
};

} // namespace platform::ui
