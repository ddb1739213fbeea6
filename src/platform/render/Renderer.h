// Draws the view tree with Cairo: each view is placed by its frame and scrolled by its bounds
// origin, clipped when it or its layer asks, faded as a group by its alpha, and given its
// background, shadow, border, layer drawing, own drawing, sublayers and subviews in that order.
// Can write any view, or the whole window, to a PNG without a display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {
class View;
class Layer;
} // namespace platform::ui

namespace platform::render {

// A drawn picture in memory (premultiplied ARGB, as Cairo keeps it).
class Bitmap {
  public:
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }
    // The colour at pixel (x, y), un-premultiplied; clear outside the picture.
    ui::Color pixel(int x, int y) const;
    bool writePng(const std::string& path, std::string* error = nullptr) const;

  private:
    cairo_surface_t* surface_;
};

class Renderer {
  public:
    // Draws `view` with its frame's top-left corner at the context's current origin.
    static void drawView(cairo_t* cr, ui::View& view);
    // Draws a free-standing layer and its sublayers, its frame placed in the current coordinates.
    static void drawLayer(cairo_t* cr, ui::Layer& layer);

    // The view and its subtree drawn into a new picture of its size times `scale`.
    static std::unique_ptr<Bitmap> snapshot(ui::View& view, double scale = 1.0);
    static bool writePng(ui::View& view, const std::string& path, double scale = 1.0,
                         std::string* error = nullptr);

    // Makes Image::imageOfView draw through this renderer (done once on start-up as well).
    static void install();
};

} // namespace platform::render
