// Solves the constraints that place a view's descendants and sets their frames.
#pragma once

namespace platform::ui {

class View;

namespace LayoutEngine {

// Places every descendant of `v` that takes part in a constraint held by `v`, by one of its
// descendants or by one of its ancestors; `v` itself and views that translate their frames
// stay where they are.
void layoutDescendants(View& v);

// A layout pass (View::layoutIfNeeded) solves each subtree once: a view whose ancestor already
// placed it within the pass is not solved again, unless constraints or intrinsic sizes change.
void beginPass();
void endPass();
void invalidatePass();
// A view resized by anything but the solver must have its own subtree solved again.
void viewResized(const View& v);

} // namespace LayoutEngine

} // namespace platform::ui
