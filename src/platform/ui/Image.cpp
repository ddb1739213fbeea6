/*
 * Builds images from resource names, files, bytes, existing surfaces or a fill colour, and always
 * holds the pixels in a Cairo ARGB32 surface plus a points-to-pixels scale. Named lookups go
 * through a process-wide cache keyed by the requested name, and changing the resource folder
 * empties it. drawInRect checks the transform: when it is upright and the picture is not
 * nine-sliced, scaledTo supplies a copy at the exact device-pixel size, placed on whole pixels.
 * Otherwise paintScaled draws directly, cutting resizable images into nine slices with paintPart.
 * surfaceFromPixbuf premultiplies pixels on the way in, and pixelAt and jpegData undo that.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <map>
#include <vector>

#include "platform/foundation/Device.h"
#include "platform/ui/View.h"

#ifndef TAVEX_SOURCE_ROOT
#define TAVEX_SOURCE_ROOT "."
#endif

namespace platform::ui {

namespace fs = std::filesystem;

namespace {

// Function-local statics give each of these globals one instance, created on first use, so their
// construction order against other static objects does not matter.
std::string& resourceDirOverride() {
    static std::string dir;
    return dir;
}

// Holds strong references, so a named image stays alive until setResourceDirectory clears the
// cache, even when no view uses it.
std::map<std::string, std::shared_ptr<Image>>& namedCache() {
    static std::map<std::string, std::shared_ptr<Image>> cache;
    return cache;
}

Image::ViewRenderer& viewRenderer() {
    static Image::ViewRenderer r;
    return r;
}

// Copies a pixbuf into a premultiplied ARGB32 surface.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pb) {
    // Source rows advance by the pixbuf's rowstride and destination rows by Cairo's stride,
    // because either may pad rows beyond width times bytes per pixel.
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo requires this order for writing through the data pointer: flush before the writes,
    // then mark the surface dirty once the loop ends.
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int dstride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const guchar* p = src + y * stride;
        auto* q = reinterpret_cast<uint32_t*>(dst + y * dstride);
        for (int x = 0; x < w; ++x, p += channels) {
            // Pixbufs without alpha count as opaque, and the fourth byte is read only when the
            // pixbuf reports alpha.
            uint32_t a = alpha ? p[3] : 255;
            // Integer division truncates: red 200 at alpha 128 is stored as 200*128/255 = 100.
            uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            // One native-endian word per pixel with alpha in the top byte, the layout Cairo's
            // ARGB32 expects.
            q[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

} // namespace

// Releases the one reference this image holds; copies made by copyWith and fromSurface each took
// their own reference.
Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

void Image::setResourceDirectory(const std::string& dir) {
    resourceDirOverride() = dir;
    // Clearing makes later named() calls search the new folder instead of returning images found
    // in the old one; images already handed out are unaffected.
    namedCache().clear();
}

std::string Image::resourceDirectory() {
    // An explicit setResourceDirectory value comes first, then TAVEX_RESOURCE_DIR, then
    // TAVEX_SOURCE_DIR plus /src/resources, then the compile-time root plus /src/resources; empty
    // environment values are skipped.
    if (!resourceDirOverride().empty()) return resourceDirOverride();
    if (const char* env = std::getenv("TAVEX_RESOURCE_DIR"); env && *env) return env;
    if (const char* src = std::getenv("TAVEX_SOURCE_DIR"); src && *src)
        return std::string(src) + "/src/resources";
    return std::string(TAVEX_SOURCE_ROOT) + "/src/resources";
}

namespace {

// The scale written in a file name: "name@2x.png" is 2, "name@3x~ipad.png" 3, otherwise 1.
double scaleInName(const std::string& stem) {
    // 2 is checked before 3, and rfind finds the last mark; that mark must end the stem or be
    // followed by '~', so "a@2xb" counts as 1.
    for (int k : {2, 3}) {
        std::string mark = "@" + std::to_string(k) + "x";
        auto at = stem.rfind(mark);
        if (at != std::string::npos && (at + mark.size() == stem.size() || stem[at + mark.size()] == '~'))
            return k;
    }
    return 1;
}

} // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    // An empty name gives nullptr without touching the cache.
    if (name.empty()) return nullptr;
    auto& cache = namedCache();
    // A hit returns the same shared image, even when it was found under another file such as the
    // @2x variant.
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    fs::path base = name;
    // A name with no extension defaults to .png: "button" gives stem "button" and ".png", while
    // "photo.jpg" gives "photo" and ".jpg".
    std::string stem = base.has_extension() ? base.stem().string() : name;
    std::string ext = base.has_extension() ? base.extension().string() : ".png";
    // A name that already carries its scale is taken as it stands; otherwise the 2x file wins,
    // and on a tablet the "~ipad" files come first.
    std::vector<std::string> files;
    if (scaleInName(stem) > 1) {
        files = {stem + ext};
    } else {
        if (platform::Device::current().isPad()) files = {stem + "@2x~ipad" + ext, stem + "~ipad" + ext};
        files.push_back(stem + "@2x" + ext);
        files.push_back(stem + ext);
    }
    fs::path root = resourceDirectory();
    // Every candidate is tried in the root folder before any in its images subfolder, so a 1x file
    // in the root wins over a 2x file under images.
    for (const fs::path& dir : {root, root / "images"}) {
        for (const auto& file : files) {
            fs::path p = dir / file;
            std::error_code ec;
            // The error_code overload keeps missing or unreadable paths from throwing; they are
            // simply skipped.
            if (!fs::is_regular_file(p, ec)) continue;
            // A file that exists but fails to decode falls through to the next candidate; fromFile
            // infers the scale from the actual file name, so the @2x file gets scale 2.
            if (auto img = fromFile(p.string())) {
                // Records the name that was asked for, not the file that was found.
                img->name_ = name;
                cache[name] = img;
                return img;
            }
        }
    }
    // Misses are not cached, so a later call for the same name searches the disk again.
    return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
    GError* err = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &err);
    if (!pb) {
        // The decode error is freed and reported only as nullptr.
        if (err) g_error_free(err);
        return nullptr;
    }
    if (scale <= 0) scale = scaleInName(fs::path(path).stem().string());
    cairo_surface_t* s = surfaceFromPixbuf(pb);
    // The surface has its own copy of the pixels, so the pixbuf can be released at once.
    g_object_unref(pb);
    return std::shared_ptr<Image>(new Image(s, scale));
}

std::shared_ptr<Image> Image::fromData(const std::string& bytes, double scale) {
    if (bytes.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Close runs even after a failed write, so the loader is finished before it is unreferenced;
    // the pixbuf is used only if both steps succeed.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    // The loader owns this pixbuf, so it is converted before the loader is released and is not
    // unreferenced here.
    GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::shared_ptr<Image> img;
    if (pb) img = std::shared_ptr<Image>(new Image(surfaceFromPixbuf(pb), scale > 0 ? scale : 1));
    g_object_unref(loader);
    return img;
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
    // A null or failed surface gives nullptr; otherwise an extra reference is taken, and the
    // caller's own reference remains the caller's.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    return std::shared_ptr<Image>(new Image(cairo_surface_reference(surface), scale > 0 ? scale : 1));
}

std::shared_ptr<Image> Image::blank(Size size, double scale) {
    // Pixel sizes round up and never go negative: 10.3 by 3 points at scale 2 gives 21 by 6
    // pixels.
    int w = std::max(0, int(std::ceil(size.width * scale))),
        h = std::max(0, int(std::ceil(size.height * scale)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // A non-positive scale gives a 0-pixel surface, and 1 is stored as its scale.
    return std::shared_ptr<Image>(new Image(s, scale > 0 ? scale : 1));
}

std::shared_ptr<Image> Image::withColor(Color c, Size size, double scale) {
    auto img = blank(size, scale);
    cairo_t* cr = cairo_create(img->surface_);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    // SOURCE writes the colour as given instead of compositing it over the surface's existing
    // pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return img;
}

Size Image::size() const {
    // Points are pixels divided by scale, so a 64-pixel-wide surface at scale 2 is 32 points wide.
    return {pixelWidth() / scale_, pixelHeight() / scale_};
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_);
}

int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_);
}

Color Image::pixelAt(int x, int y) const {
    // Coordinates outside the pixels give Color::clear() without reading the buffer.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    // Flushing makes pending Cairo drawing reach the memory read next.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    uint32_t px =
        *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_) + x * 4);
    // Colours are un-premultiplied and capped at 1: stored red 64 at alpha 128 reads back as
    // (64/255)/(128/255) = 0.5.
    double a = ((px >> 24) & 0xff) / 255.0;
    // At zero alpha the colour cannot be recovered, so it is clear.
    if (a <= 0) return Color::clear();
    auto channel = [&](int shift) { return std::min(1.0, ((px >> shift) & 0xff) / 255.0 / a); };
    return {channel(16), channel(8), channel(0), a};
}

std::shared_ptr<Image> Image::copyWith(EdgeInsets caps, bool resizable) const {
    // Shares the pixel surface through a new reference instead of copying it; only caps,
    // resizability and name are set, and the scaled-copy list starts empty.
    auto img = std::shared_ptr<Image>(new Image(cairo_surface_reference(surface_), scale_));
    img->caps_ = caps;
    img->resizable_ = resizable;
    img->name_ = name_;
    return img;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets caps) const {
    return copyWith(caps, true);
}

std::shared_ptr<Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
    // The middle of a stretchable image is one point wide (or high); a zero cap stretches it all.
    Size s = size();
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        caps.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    return copyWith(caps, true);
}

std::shared_ptr<Image> Image::croppedToPixels(Rect pixels, double scale) const {
    // Widened to whole pixels and clipped to the image, so x from 2.5 to 7.2 covers pixels 2 to 8.
    int x0 = std::max(0, int(std::floor(pixels.x()))), y0 = std::max(0, int(std::floor(pixels.y())));
    int x1 = std::min(pixelWidth(), int(std::ceil(pixels.maxX())));
    int y1 = std::min(pixelHeight(), int(std::ceil(pixels.maxY())));
    // If nothing is left after clipping, the result is nullptr.
    if (x1 <= x0 || y1 <= y0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Offsetting by the crop origin puts pixel (x0, y0) at the new surface's corner.
    cairo_set_source_surface(cr, surface_, -x0, -y0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<Image>(new Image(s, scale > 0 ? scale : 1));
}

namespace {

// Paints the part `src` (pixels) of `surface` into `dst` (user space).
void paintPart(cairo_t* cr, cairo_surface_t* surface, Rect src, Rect dst, double alpha) {
    // Empty slices, such as a zero cap, draw nothing, which also avoids dividing by a zero source
    // size below.
    if (src.isEmpty() || dst.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    // The clip keeps the padded edges from spreading outside this slice.
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_set_source_surface(cr, surface, -src.x(), -src.y());
    // PAD repeats the edge pixels, so a scaled slice does not fade to transparent at its borders.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace

void Image::paintScaled(cairo_t* cr, Rect rect, double alpha) const {
    if (rect.isEmpty()) return;
    double pw = pixelWidth(), ph = pixelHeight();
    // When the image is not resizable or has no caps, the whole surface stretches into rect.
    if (!resizable_ || caps_ == EdgeInsets{}) {
        paintPart(cr, surface_, Rect(0, 0, pw, ph), rect, alpha);
        return;
    }
    // Nine slices: caps keep their size in points, the middle stretches.
    double s = scale_;
    // Source cuts are in pixels (caps times scale), destination cuts in points: a 30-point image
    // at scale 2 with 10-point side caps cuts the source at 0, 20, 40, 60, and a 100-point rect at
    // x 0 at 0, 10, 90, 100.
    double sx[4] = {0, caps_.left * s, pw - caps_.right * s, pw};
    double sy[4] = {0, caps_.top * s, ph - caps_.bottom * s, ph};
    double dx[4] = {rect.x(), rect.x() + caps_.left, rect.maxX() - caps_.right, rect.maxX()};
    double dy[4] = {rect.y(), rect.y() + caps_.top, rect.maxY() - caps_.bottom, rect.maxY()};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            paintPart(cr, surface_, Rect(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]),
                      Rect(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]), alpha);
}

cairo_surface_t* Image::scaledTo(int width, int height, double deviceScaleX, double deviceScaleY) const {
    // A linear search over at most kScaledKept entries, matching all four values exactly.
    for (const auto& s : scaled_)
        if (s.width == width && s.height == height && s.deviceScaleX == deviceScaleX &&
            s.deviceScaleY == deviceScaleY)
            return s.surface.get();
    // At the image's own pixel size with no device scaling, the original surface is returned and
    // nothing is kept.
    if (width == pixelWidth() && height == pixelHeight() && deviceScaleX == 1 && deviceScaleY == 1)
        return surface_;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A failed allocation gives nullptr, and drawInRect then paints directly.
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // Drawn as before, once: the whole picture onto the pixels it lands on.
    const Size points = size();
    cairo_t* c = cairo_create(out);
    // Maps the image's points onto the target pixels; paintScaled then draws the whole picture
    // once.
    cairo_scale(c, width / points.width, height / points.height);
    paintScaled(c, Rect(0, 0, points.width, points.height), 1);
    cairo_destroy(c);
    cairo_surface_flush(out);
    // With the device scale set, the copy measures width/devX by height/devY in user space, so
    // drawInRect can place it under the identity matrix without scaling it again.
    cairo_surface_set_device_scale(out, deviceScaleX, deviceScaleY);
    // When the list is full, the oldest copy at the front goes, and its shared_ptr destroys the
    // surface.
    if (scaled_.size() >= kScaledKept) scaled_.erase(scaled_.begin());
    scaled_.push_back({width, height, deviceScaleX, deviceScaleY,
                       std::shared_ptr<cairo_surface_t>(out, cairo_surface_destroy)});
    return out;
}

void Image::drawInRect(cairo_t* cr, Rect rect, double alpha) const {
    if (rect.isEmpty()) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Stays 1 in both directions unless the target surface sets a device scale.
    double devX = 1, devY = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &devX, &devY);
    // Pixels per point in each direction, and where the rectangle lands in pixels.
    const double kx = m.xx * devX, ky = m.yy * devY;
    // For example, a 44.3-point-wide rect under a 2x transform is lround(88.6) = 89 pixels wide.
    const long width = std::lround(rect.width() * kx), height = std::lround(rect.height() * ky);
    const bool upright = m.xy == 0 && m.yx == 0 && kx > 0 && ky > 0;
    // A nine-sliced picture is drawn in pieces each time: it is often shared by controls of many
    // sizes, which would replace each other's copies on every frame.
    const bool nineSliced = resizable_ && !(caps_ == EdgeInsets{});
    // Transformed, nine-sliced, sub-pixel or oversized draws skip the kept copies and are painted
    // directly.
    if (!upright || nineSliced || width < 1 || height < 1 || width * height > kMaxScaledPixels) {
        paintScaled(cr, rect, alpha);
        return;
    }
    cairo_surface_t* picture = scaledTo(int(width), int(height), devX, devY);
    if (!picture) {
        paintScaled(cr, rect, alpha);
        return;
    }
    // Snaps the origin to a whole device pixel so the copy lands pixel for pixel: x 10.3 points at
    // 2x becomes pixel round(20.6) = 21, which is 10.5.
    const double x = std::round((rect.x() * m.xx + m.x0) * devX) / devX;
    const double y = std::round((rect.y() * m.yy + m.y0) * devY) / devY;
    const double w = double(width) / devX, h = double(height) / devY;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture, x, y);
    cairo_rectangle(cr, x, y, w, h);
    // Opaque draws fill the rectangle; translucent ones clip to it and paint with alpha, which a
    // fill cannot apply.
    if (alpha >= 1) {
        cairo_fill(cr);
    } else {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

std::string Image::jpegData(double quality) const {
    const int w = pixelWidth(), h = pixelHeight();
    // An image with no pixels gives an empty string.
    if (w <= 0 || h <= 0) return {};
    cairo_surface_flush(surface_);
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!pb) return {};
    const unsigned char* src = cairo_image_surface_get_data(surface_);
    const int srcStride = cairo_image_surface_get_stride(surface_);
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    const int dstStride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cairo keeps native-endian premultiplied ARGB words.
            const auto word = *reinterpret_cast<const uint32_t*>(src + y * srcStride + x * 4);
            const unsigned a = word >> 24;
            auto channel = [&](int shift) {
                const unsigned v = (word >> shift) & 0xff;
                // Un-premultiplies with rounding and caps at 255, and fully transparent pixels
                // become black: stored 64 at alpha 128 gives (64*255+64)/128 = 128.
                return guchar(a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a));
            };
            guchar* p = dst + y * dstStride + x * 3;
            p[0] = channel(16);
            p[1] = channel(8);
            p[2] = channel(0);
        }
    // The 0 to 1 quality becomes whole-number text from 0 to 100, so 0.856 gives "86"; values
    // outside that range are clamped.
    const int q = std::clamp(int(std::lround(quality * 100)), 0, 100);
    const std::string qualityText = std::to_string(q);
    gchar* buffer = nullptr;
    gsize size = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "jpeg", nullptr, "quality",
                                                  qualityText.c_str(), nullptr);
    g_object_unref(pb);
    std::string out;
    if (ok && buffer) out.assign(buffer, size);
    // g_free accepts null, so the buffer is released whether or not saving succeeded.
    g_free(buffer);
    return out;
}

bool Image::writePng(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Image::setViewRenderer(ViewRenderer r) {
    viewRenderer() = std::move(r);
}

std::shared_ptr<Image> Image::imageOfView(View& v, double scale) {
    // Without an installed renderer there is nothing to draw the view, so the result is nullptr.
    if (!viewRenderer()) return nullptr;
    if (scale <= 0) scale = platform::Device::current().scale();
    Size size = v.bounds().size;
    auto img = blank(size, scale);
    cairo_t* cr = cairo_create(img->surface_);
    // Scaling the context lets the renderer draw in points while the surface holds pixels.
    cairo_scale(cr, scale, scale);
    viewRenderer()(cr, v);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(img->surface_);
    return img;
}

} // namespace platform::ui
