// Helpers for views placed by constraints (View::newAutoLayoutView<T>() makes them).
#pragma once
#include "platform/ui/View.h"

// Marks the view as needing layout and lays it out at once.
void updateLayoutForView(platform::ui::View& view);
