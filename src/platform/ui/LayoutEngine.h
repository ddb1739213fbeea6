// Solves the constraints that place a view's descendants and sets their frames.
#pragma once
#include <memory>

namespace platform::ui {

class View;

namespace LayoutEngine {

// Places every descendant of `v` that takes part in a constraint held by `v`, by one of its
// descendants or by one of its ancestors; `v` itself and views that translate their frames
// stay where they are.
void layoutDescendants(View& v);

// What a layout pass keeps while it runs, on the root view of the tree it runs over.
struct Pass;

// A layout pass (View::layoutIfNeeded holds one while it lays a tree out) solves each subtree
// once: a view whose ancestor already placed it within the pass is not solved again, unless
// constraints or intrinsic sizes in its tree change.
class PassScope {
  public:
    explicit PassScope(View& top);
    ~PassScope();
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

  private:
    std::shared_ptr<Pass> pass_;
    std::weak_ptr<View> root_;
};

// Constraints or intrinsic sizes changed somewhere in `v`'s tree.
void invalidatePass(const View& v);
// A view resized by anything but the solver must have its own subtree solved again.
void viewResized(const View& v);

} // namespace LayoutEngine

} // namespace platform::ui
