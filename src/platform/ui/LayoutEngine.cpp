#include "platform/ui/LayoutEngine.h"

#include "platform/ui/View.h"

namespace platform::ui::LayoutEngine {

void layoutDescendants(View&) {}

} // namespace platform::ui::LayoutEngine
