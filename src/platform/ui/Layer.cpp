/*
 * Keeps a tree of layers in step: each layer holds its sublayers by shared pointer and its
 * superlayer by raw back-pointer, and the two sides are changed together. addSublayer first
 * detaches the layer from any old parent, so it appears in only one list at a time. Drawing is
 * handed to the optional `drawer` callback.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace platform::ui {

void Layer::drawInContext(cairo_t* cr) {
    if (drawer) drawer(cr, *this);
}

void Layer::addSublayer(std::shared_ptr<Layer> l) {
    // A null layer, or a layer added to itself, is ignored.
    if (!l || l.get() == this) return;
    l->removeFromSuperlayer();
    l->superlayer_ = this;
    sublayers_.push_back(std::move(l));
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // Holds a reference while the parent's list is erased, so the layer is not destroyed while it
    // is still running this method.
    auto keep = shared_from_this();
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }),
               list.end());
    superlayer_ = nullptr;
}

} // namespace platform::ui
