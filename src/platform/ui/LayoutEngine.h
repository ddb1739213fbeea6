// Solves the constraints that place a view's descendants and sets their frames.
#pragma once

namespace platform::ui {

class View;

namespace LayoutEngine {

// Places every descendant of `v` that takes part in a constraint held by `v`, by one of its
// descendants or by one of its ancestors; `v` itself and views that translate their frames
// stay where they are.
void layoutDescendants(View& v);

} // namespace LayoutEngine

} // namespace platform::ui
