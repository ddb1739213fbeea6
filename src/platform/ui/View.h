// The base of the view tree: frame and bounds in points, tag, hidden, alpha, background colour,
// layer, subviews, layout, hit-testing and touches. The renderer draws this same tree.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace platform::ui {

class GestureRecognizer;
class LayoutConstraint;
class Window;
class ViewController;
namespace LayoutEngine {
struct Pass;
}

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

struct Touch {
    Point location;         // in window coordinates
    Point previousLocation; // in window coordinates
    int tapCount = 1;
    std::weak_ptr<class View> view; // the view the touch began in
    Point locationIn(const class View* v) const;
};

class View : public std::enable_shared_from_this<View> {
  public:
    // Every view is made through make<T>(...) so that shared_from_this works from the start.
    template <class T = View, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto v = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
        v->didCreate();
        return v;
    }
    virtual ~View();
    virtual std::string className() const { return "View"; }

    // --- geometry
    Rect frame() const;
    virtual void setFrame(Rect r);
    Rect bounds() const; // origin is the scroll offset of the content
    virtual void setBounds(Rect r);
    Point center() const;
    void setCenter(Point p);
    Point convertPoint(Point p, const View* to) const; // to == nullptr: window coordinates
    Rect convertRect(Rect r, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const; // from == nullptr: window coordinates

    // --- appearance
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // A name that scripts and end-to-end tests find the view by; empty when it has none.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    bool hidden() const { return hidden_; }
    void setHidden(bool h);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c);
    bool clipsToBounds() const { return clips_ || layer_->masksToBounds(); }
    void setClipsToBounds(bool on);
    bool userInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    std::shared_ptr<Layer> layerPtr() const { return layer_; }

    // --- tree
    void addSubview(std::shared_ptr<View> v);
    void insertSubview(std::shared_ptr<View> v, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> v, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> v, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    Window* window() const;                     // the window at the root of the tree, or nullptr
    std::shared_ptr<View> viewWithTag(int tag); // this view or a descendant, depth first
    bool isDescendantOf(const View* v) const;
    // Finds descendants (this view included) for which `pred` holds, depth first.
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& pred);
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void willRemoveSubview(View*) {}

    // --- layout
    virtual void layoutSubviews(); // applies constraints that name this view's subviews
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual Size intrinsicContentSize() const; // {-1,-1} means none
    virtual Size sizeThatFits(Size s) const;
    void sizeToFit();
    // The height the content needs at `width` when it wraps (a multi-line label); negative when the
    // height does not follow the width. Constraint layout asks again at the width it solved.
    virtual double heightForWidth(double width) const;
    // Tells constraint layout that intrinsicContentSize() changed.
    void invalidateIntrinsicContentSize();
    // How strongly the view keeps to its intrinsic size: against growing (hugging, 250) and
    // against shrinking (compression resistance, 750); axis 0 horizontal, 1 vertical.
    float contentHuggingPriority(int axis) const { return hugging_[axis & 1]; }
    void setContentHuggingPriority(float p, int axis) {
        hugging_[axis & 1] = p;
        setNeedsLayout();
    }
    float contentCompressionResistancePriority(int axis) const { return compression_[axis & 1]; }
    void setContentCompressionResistancePriority(float p, int axis) {
        compression_[axis & 1] = p;
        setNeedsLayout();
    }
    // Which of its margins and sizes a framed view gives up when its superview is resized.
    enum AutoresizingMask : unsigned {
        FlexibleNone = 0,
        FlexibleLeftMargin = 1u << 0,
        FlexibleWidth = 1u << 1,
        FlexibleRightMargin = 1u << 2,
        FlexibleTopMargin = 1u << 3,
        FlexibleHeight = 1u << 4,
        FlexibleBottomMargin = 1u << 5,
    };
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
    void addConstraint(std::shared_ptr<LayoutConstraint> c);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& c);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& cs);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }

    // --- drawing
    // Draws the view's own content in its bounds' coordinates; the renderer has already filled
    // the background and applied the layer; subviews are drawn after it.
    virtual void draw(cairo_t* cr);
    void setNeedsDisplay(); // tells the window that the tree changed

    // --- events
    virtual std::shared_ptr<View> hitTest(Point p); // p in this view's coordinates
    virtual bool pointInside(Point p) const;
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // The view controller whose root view this is, if any.
    ViewController* viewController() const { return controller_; }
    void setViewController(ViewController* vc) { controller_ = vc; }

    // --- animation (Animator.h): the frame, bounds, centre, alpha and background colour set inside
    // `changes` (also by a layout pass run there) take their new values at once and are drawn
    // moving from what was on screen to them over `duration`, easing in and out; the completion
    // runs after delay + duration.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion = nullptr);
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& changes);
    // What is on screen while an animation runs (the model values otherwise): the renderer draws
    // these, while layout and hit testing use frame(), bounds() and alpha().
    Rect presentationFrame() const;
    Rect presentationBounds() const;
    double presentationAlpha() const;
    Color presentationBackgroundColor() const;

    // A view made ready for constraints (translatesAutoresizingMaskIntoConstraints off).
    template <class T = View> static std::shared_ptr<T> newAutoLayoutView() {
        auto v = make<T>();
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        return v;
    }

  protected:
    View();
    explicit View(Rect frame);
    virtual void didCreate() {}
    // Where unhandled touches go next: the controller of this view, else the superview.
    virtual View* nextResponderView() const;

  private:
    friend struct LayoutEngine::Pass;
    Point convertToRoot(Point p) const;
    void layoutTree();
    void resizeSubviews(Size old);

    Rect frame_;
    Rect bounds_;
    int tag_ = 0;
    std::string identifier_;
    bool hidden_ = false;
    double alpha_ = 1;
    Color background_ = Color::clear();
    bool clips_ = false;
    bool interaction_ = true;
    bool needsLayout_ = true;
    bool translatesMask_ = true;
    unsigned autoresizing_ = 0;
    float hugging_[2] = {250, 250};
    float compression_[2] = {750, 750};
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    ViewController* controller_ = nullptr;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::shared_ptr<LayoutEngine::Pass> layoutPass_; // on a tree's root while a layout pass runs
};

} // namespace platform::ui
