// The picture the list benchmarks draw into: a window's size at scale 2. A frame lays the window
// out and draws it, as the shell does for every frame on screen.
#pragma once
#include <cairo.h>

#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"

class FrameSurface {
  public:
    FrameSurface(int widthPoints, int heightPoints)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPoints * 2, heightPoints * 2)) {}
    ~FrameSurface() { cairo_surface_destroy(surface_); }
    FrameSurface(const FrameSurface&) = delete;
    FrameSurface& operator=(const FrameSurface&) = delete;

    void draw(platform::ui::Window& window) {
        window.layoutIfNeeded();
        cairo_t* cr = cairo_create(surface_);
        cairo_scale(cr, 2, 2);
        platform::render::Renderer::drawView(cr, window);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    // Keeps the last frame, to see what was measured.
    void writePng(const char* path) { cairo_surface_write_to_png(surface_, path); }

  private:
    cairo_surface_t* surface_;
};
