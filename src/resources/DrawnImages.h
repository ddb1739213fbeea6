// The application's pictures, drawn with Cairo: icons, placeholders and launch images. The
// generator writes them as PNG files at 1x and 2x into the resource folder, where named images
// are looked up.
#pragma once
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace resources {

struct DrawnImage {
    std::string name; // file name without "@2x" and ".png", or the full launch-image name
    double width;     // points
    double height;    // points
    bool fixedScale;  // launch images: drawn once, at `scale`, under their own name
    double scale;     // the fixed scale of a launch image
    void (*draw)(cairo_t* cr, double w, double h);
};

const std::vector<DrawnImage>& drawnImages();
const DrawnImage* findDrawnImage(const std::string& name);

// Writes every picture into `dir`; returns the number of files written, -1 on a failure
// (explained in `error`).
int writeDrawnImages(const std::string& dir, std::string* error = nullptr);

} // namespace resources
