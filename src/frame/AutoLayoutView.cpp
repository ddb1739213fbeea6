/*
 * Forces one view to lay itself out now, not on the next pass.
 */
#include "frame/AutoLayoutView.h"

void updateLayoutForView(platform::ui::View& view) {
    view.setNeedsLayout();
    view.layoutIfNeeded();
}
