/*
 * Image helpers: a box blur for ARGB32 Cairo images, a one-pixel image of a colour, and a picture
 * of every window on the main screen. The blur copies the pixels into wide integer buffers, sums
 * them along rows and then along columns with boxLine, and divides each sum by the box area to
 * write a new opaque surface. Any input it cannot read comes back unchanged.
 */
#include "frame/ImageHelpers.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

// A level in [0, 1] maps to a box up to 40 pixels wide; any other level gives 20. Setting the low
// bit makes the width odd, so the box is centred on a pixel. Example: 0.5 gives 20, then 21,
// radius 10. Level 0 gives 1, a box with no spread.
int blurBoxSize(double level) {
    int b = (level >= 0 && level <= 1) ? static_cast<int>(level * 40) : 20;
    return b | 1;
}

namespace {

// One pass of a running box sum along a line of `n` pixels with `stride` between them; edges
// are extended. Sums of four channels per pixel.
void boxLine(const uint32_t* src, uint32_t* dst, int n, int stride, int radius) {
    for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        // An index past either end reads the nearest edge pixel, so every output sums exactly 2 ×
        // radius + 1 samples.
        auto at = [&](int i) { return src[std::clamp(i, 0, n - 1) * stride * 4 + c]; };
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        // The sum for i covers i − radius to i + radius and is stored before it slides. It adds
        // the sample coming in on the right and drops the one leaving on the left.
        for (int i = 0; i < n; ++i) {
            dst[i * stride * 4 + c] = static_cast<uint32_t>(sum);
            sum += at(i + radius + 1);
            sum -= at(i - radius);
        }
    }
}

} // namespace

std::shared_ptr<Image> blurredImage(const std::shared_ptr<Image>& image, double level) {
    // A missing image, a failed or non-ARGB32 surface, or an empty one is returned as the same
    // object.
    if (!image || !image->surface()) return image;
    cairo_surface_t* in = image->surface();
    if (cairo_surface_status(in) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(in) != CAIRO_FORMAT_ARGB32)
        return image;
    int w = cairo_image_surface_get_width(in), h = cairo_image_surface_get_height(in);
    if (w <= 0 || h <= 0) return image;
    int box = blurBoxSize(level), radius = box / 2;
    // The flush makes pending drawing reach the pixel memory before it is read. The stride can
    // exceed 4 × width, so rows are addressed through it.
    cairo_surface_flush(in);
    const unsigned char* data = cairo_image_surface_get_data(in);
    int stride = cairo_image_surface_get_stride(in);

    // Each pixel gets four uint32 channel totals. The row pass writes from a into b, and the
    // column pass writes back into a.
    std::vector<uint32_t> a(size_t(w) * h * 4), b(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                a[(size_t(y) * w + x) * 4 + c] = data[y * stride + x * 4 + c];
    // Rows, then columns: the same sums as one box of box × box, edge extension included.
    for (int y = 0; y < h; ++y)
        boxLine(&a[size_t(y) * w * 4], &b[size_t(y) * w * 4], w, 1, radius);
    // Starting at pixel x of the first row with a stride of w pixels walks down column x.
    for (int x = 0; x < w; ++x)
        boxLine(&b[size_t(x) * 4], &a[size_t(x) * 4], h, w, radius);

    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return image;
    }
    unsigned char* od = cairo_image_surface_get_data(out);
    int ostride = cairo_image_surface_get_stride(out);
    // Adding half the area before dividing rounds to the nearest value. Example: box 3 with sum
    // 1000 gives (1000 + 4) / 9 = 111.
    uint64_t area = uint64_t(box) * box;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t* px = reinterpret_cast<uint32_t*>(od + y * ostride) + x;
            const uint32_t* s = &a[(size_t(y) * w + x) * 4];
            auto chan = [&](int c) { return uint32_t((s[c] + area / 2) / area); };
            // Cairo's pixel is 0xAARRGGBB in native order: bytes B, G, R, A on this machine.
            // The alpha byte is not kept: the result is opaque.
            *px = 0xff000000u | (chan(2) << 16) | (chan(1) << 8) | chan(0);
        }
    cairo_surface_mark_dirty(out);
    // If the surface cannot be wrapped, the input image is returned instead.
    auto result = Image::fromSurface(out, image->scale());
    cairo_surface_destroy(out);
    return result ? result : image;
}

std::shared_ptr<Image> imageWithColor(Color color) {
    return Image::withColor(color, {1, 1}, 1);
}

// Returns null when there is no window. Otherwise it draws each window in the order
// Window::windows() lists them onto a blank screen-sized image.
std::shared_ptr<Image> screenshot() {
    const auto windows = Window::windows();
    if (windows.empty()) return nullptr;
    Screen& screen = Screen::mainScreen();
    auto img = Image::blank({screen.width(), screen.height()}, screen.scale());
    cairo_t* cr = cairo_create(img->surface());
    // This scale maps the windows' points onto the image's pixels.
    cairo_scale(cr, screen.scale(), screen.scale());
    for (Window* window : windows)
        platform::render::Renderer::drawView(cr, *window);
    cairo_destroy(cr);
    // The pixels were drawn through Cairo directly, so the surface is marked dirty for readers
    // that cache it.
    cairo_surface_mark_dirty(img->surface());
    return img;
}
