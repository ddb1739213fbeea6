// Images: named resources at 1x and 2x, decoded files and bytes, pixel buffers (Cairo image
// surfaces), stretchable caps, cropping in pixels, and pictures of a view tree.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class View;

class Image {
  public:
    // "name" looks for name@2x.png (scale 2) then name.png (scale 1) in the resource folder; the
    // same name answers the same image. nullptr when neither exists.
    static std::shared_ptr<Image> named(const std::string& name);
    // The folder of named images: TAVEX_RESOURCE_DIR, else $TAVEX_SOURCE_DIR/src/resources/images,
    // else the build's source tree.
    static void setResourceDirectory(const std::string& dir);
    static std::string resourceDirectory();

    // Decodes PNG, JPEG or GIF (first frame) from a file or bytes; nullptr when it cannot.
    // A file named "...@2x.xxx" gets scale 2 unless `scale` is given.
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 0);
    static std::shared_ptr<Image> fromData(const std::string& bytes, double scale = 1);
    // Wraps an ARGB32 image surface (adds a reference).
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale = 1);
    // A new transparent ARGB32 pixel buffer of `size` points at `scale`.
    static std::shared_ptr<Image> blank(Size size, double scale = 1);
    static std::shared_ptr<Image> withColor(Color c, Size size = {1, 1}, double scale = 1);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const; // points
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }
    const std::string& name() const { return name_; }

    // Colour of one pixel (for tests and colour pickers).
    Color pixelAt(int x, int y) const;

    // Stretchable images: the caps keep their size, the middle stretches.
    EdgeInsets capInsets() const { return caps_; }
    bool isResizable() const { return resizable_; }
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets caps) const;
    std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;

    // The part of the pixels in `pixels` (clipped to the image), as a new image at `scale`.
    std::shared_ptr<Image> croppedToPixels(Rect pixels, double scale = 1) const;

    // Draws the image scaled into `rect` (points), nine-sliced when resizable. Where the drawing
    // is not turned or skewed, a picture that is not nine-sliced is scaled once for the pixel size
    // it lands at and kept (the latest kScaledKept sizes, up to kMaxScaledPixels each), then copied
    // onto whole pixels: a list that scrolls does not scale its pictures again on every frame. The
    // pixels of an image are fixed once it has been drawn.
    void drawInRect(cairo_t* cr, Rect rect, double alpha = 1) const;
    // How many scaled copies the image keeps now.
    std::size_t keptScaledCopies() const { return scaled_.size(); }
    static constexpr std::size_t kScaledKept = 4;
    static constexpr long kMaxScaledPixels = 2048 * 2048;
    bool writePng(const std::string& path) const;
    // The pixels encoded as JPEG at `quality` (0 to 1; alpha is dropped); "" when encoding fails.
    std::string jpegData(double quality) const;

    // Pictures of a view tree. The renderer installs the drawing function.
    using ViewRenderer = std::function<void(cairo_t*, View&)>;
    static void setViewRenderer(ViewRenderer r);
    // The view's bounds drawn into a new image at `scale` (0: the device's scale); nullptr
    // without a renderer.
    static std::shared_ptr<Image> imageOfView(View& v, double scale = 0);

  private:
    // The whole picture (not nine-sliced) drawn at one size in device pixels.
    struct Scaled {
        int width = 0, height = 0;
        double deviceScaleX = 1, deviceScaleY = 1;
        std::shared_ptr<cairo_surface_t> surface;
    };

    Image(cairo_surface_t* s, double scale) : surface_(s), scale_(scale) {}
    std::shared_ptr<Image> copyWith(EdgeInsets caps, bool resizable) const;
    void paintScaled(cairo_t* cr, Rect rect, double alpha) const;
    cairo_surface_t* scaledTo(int width, int height, double deviceScaleX, double deviceScaleY) const;
    cairo_surface_t* surface_ = nullptr;
    double scale_ = 1;
    EdgeInsets caps_;
    bool resizable_ = false;
    std::string name_;
    mutable std::vector<Scaled> scaled_; // newest last
};

} // namespace platform::ui
