/*
 * Draws the app's icons, logo and launch pictures with cairo from a table instead of shipping
 * bitmaps. Each table entry pairs a name and a size in points with a drawing function; that
 * function paints into a context already scaled from points to pixels. drawnImages and
 * findDrawnImage expose the table, and writeDrawnImages renders every entry to PNG files in a
 * directory. Fixed-scale entries are written once under their own name, and the rest at 1x and 2x.
 * roundRect and heart only build a path, while the other shape helpers paint at once with whatever
 * source colour the caller set beforehand.
 */
#include "resources/DrawnImages.h"

#include <cairo.h>
#include <cmath>

#include "platform/ui/Drawing.h"
#include "platform/ui/TextMeasure.h"

namespace resources {

namespace {

// Takes 0–255 components and divides them by 255 for cairo's 0–1 range, so 255 becomes 1.0; the
// alpha `a` is already in 0–1.
void rgb(cairo_t* cr, int r, int g, int b, double a = 1) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}
void white(cairo_t* cr, double a = 1) {
    rgb(cr, 255, 255, 255, a);
}
// Used whole by green(); the logo's gradient end and its text reuse only the red component, paired
// with other green and blue values.
const int kGreen[3] = {46, 184, 96};

void green(cairo_t* cr) {
    rgb(cr, kGreen[0], kGreen[1], kGreen[2]);
}

// Only adds a rounded rectangle to the path. Callers fill or stroke it, and several calls before
// one fill paint them all together, as the logo's sprocket holes do.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    platform::ui::roundedRectPath(cr, platform::ui::Rect(x, y, w, h), r);
}

// Fills immediately with the current source, which consumes the path.
void triangle(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Round caps and joins soften line ends and corners. cairo_stroke clears the path, so the next
// shape starts fresh.
void stroke(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// A chevron pointing left (dir -1), right (1), up (2) or down (-2) in the box.
void chevron(cairo_t* cr, double x, double y, double w, double h, int dir, double width) {
    // Draws an open two-segment path whose apex sits in the middle of the box's far edge. Any dir
    // other than -1, 1 or 2 falls to the downward case.
    switch (dir) {
    case -1:
        cairo_move_to(cr, x + w, y);
        cairo_line_to(cr, x, y + h / 2);
        cairo_line_to(cr, x + w, y + h);
        break;
    case 1:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h / 2);
        cairo_line_to(cr, x, y + h);
        break;
    case 2:
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w, y + h);
        break;
    default:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w / 2, y + h);
        cairo_line_to(cr, x + w, y);
        break;
    }
    stroke(cr, width);
}

// Ten vertices alternate between the outer radius and an inner one of 0.45 of it, stepping π/5
// (36°). Starting at -π/2 puts the first outer point straight up, because cairo's y axis grows
// downward.
void star(cairo_t* cr, double cx, double cy, double outer) {
    double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? inner : outer;
        double a = -M_PI / 2 + i * M_PI / 5;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Splits the width into five equal cells and centres a star in each, with a radius of half the
// smaller of cell width and height. For the 62×12 rating the step is 12.4, the radius 6, and the
// centres are 6.2, 18.6 and so on, at y 6.5.
void fiveStars(cairo_t* cr, double w, double h) {
    double step = w / 5;
    for (int i = 0; i < 5; ++i)
        star(cr, step * i + step / 2, h / 2 + 0.5, std::min(step, h) / 2);
}

// Points right with a height of `size`. The base lies 0.35·size left of cx and the tip 0.55·size
// right of it, so the shape is 0.9·size wide and sits slightly right of cx.
void playTriangle(cairo_t* cr, double cx, double cy, double size) {
    triangle(cr, cx - size * 0.35, cy - size / 2, cx - size * 0.35, cy + size / 2, cx + size * 0.55, cy);
}

// Two bars, each 0.28·size wide and separated by a 0.24·size gap, span 0.8·size centred on cx;
// both are filled in one call.
void pauseBars(cairo_t* cr, double cx, double cy, double size) {
    cairo_rectangle(cr, cx - size * 0.4, cy - size / 2, size * 0.28, size);
    cairo_rectangle(cr, cx + size * 0.12, cy - size / 2, size * 0.28, size);
    cairo_fill(cr);
}

// A shaft runs from top to bottom, then a downward chevron whose box is 0.8 of the shaft length
// wide and 0.4 of it tall, ending at `bottom`, so its tip meets the shaft's end. For
// download_downbutton (h 30) the shaft runs from 6 to 22.5, and the chevron is 13.2 wide from y
// 15.9.
void downArrow(cairo_t* cr, double cx, double top, double bottom, double width) {
    cairo_move_to(cr, cx, top);
    cairo_line_to(cr, cx, bottom);
    stroke(cr, width);
    chevron(cr, cx - (bottom - top) * 0.4, bottom - (bottom - top) * 0.4, (bottom - top) * 0.8,
            (bottom - top) * 0.4, -2, width);
}

// Sets white itself, so any later strokes by the caller, such as the volume icons' waves and
// cross, are also white.
void speaker(cairo_t* cr, double w, double h) {
    white(cr);
    cairo_move_to(cr, w * 0.12, h * 0.38);
    cairo_line_to(cr, w * 0.3, h * 0.38);
    cairo_line_to(cr, w * 0.52, h * 0.18);
    cairo_line_to(cr, w * 0.52, h * 0.82);
    cairo_line_to(cr, w * 0.3, h * 0.62);
    cairo_line_to(cr, w * 0.12, h * 0.62);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Fills the body and then strokes the shackle: an upper half-arc from π to 2π with legs down to
// the body's top at 0.46h. When open, the arc centre moves right to 0.62w and only the left leg is
// drawn, leaving the right end free.
void padlock(cairo_t* cr, double w, double h, bool open, double line) {
    white(cr);
    roundRect(cr, w * 0.22, h * 0.46, w * 0.56, h * 0.42, w * 0.06);
    cairo_fill(cr);
    double cx = open ? w * 0.62 : w * 0.5;
    cairo_arc(cr, cx, h * 0.36, w * 0.18, M_PI, 2 * M_PI);
    cairo_move_to(cr, cx - w * 0.18, h * 0.36);
    cairo_line_to(cr, cx - w * 0.18, h * 0.46);
    if (!open) {
        cairo_move_to(cr, cx + w * 0.18, h * 0.36);
        cairo_line_to(cr, cx + w * 0.18, h * 0.46);
    }
    stroke(cr, line);
}

void heart(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w / 2, h * 0.85);
    cairo_curve_to(cr, w * 0.05, h * 0.55, w * 0.1, h * 0.1, w / 2, h * 0.3);
    cairo_curve_to(cr, w * 0.9, h * 0.1, w * 0.95, h * 0.55, w / 2, h * 0.85);
    cairo_close_path(cr);
}

// A full-screen launch picture: light background, the round logo in the middle.
void launch(cairo_t* cr, double w, double h) {
    // Paints the whole surface first, so no transparent pixels remain. The badge is a quarter of
    // the shorter side and centred at 0.4 of the height; for 320×568 that is an 80-point badge
    // with its top-left at 120, 187.2.
    rgb(cr, 250, 250, 250);
    cairo_paint(cr);
    double s = std::min(w, h) * 0.25;
    green(cr);
    roundRect(cr, w / 2 - s / 2, h * 0.4 - s / 2, s, s, s * 0.22);
    cairo_fill(cr);
    white(cr);
    playTriangle(cr, w / 2, h * 0.4, s * 0.45);
}

// The logo of the home page's bar: a green badge with a play mark, the film's sprocket holes along
// its edges, and the word "影视" beside it.
void logo(cairo_t* cr, double w, double h) {
    // Everything is laid out from the height. For index_logo (100×28) the badge is 28 wide, the
    // text box starts at 33.6 and is 66.4 wide, and the font size is 19.04.
    const double s = h; // the badge is square, the full height
    // A vertical gradient over the badge's height. The caller owns the created pattern, so it is
    // destroyed once the fill has used it.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(fill, 0, 86 / 255.0, 214 / 255.0, 132 / 255.0);
    cairo_pattern_add_color_stop_rgb(fill, 1, kGreen[0] / 255.0, 150 / 255.0, 78 / 255.0);
    roundRect(cr, 0.5, 0.5, s - 1, s - 1, s * 0.26);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    // Sprocket holes down both sides.
    white(cr, 0.55);
    // Hole centres sit at 0.2, 0.4, 0.6 and 0.8 of s, with y shifted up by half the 0.09·s hole
    // size. All eight rectangles collect in one path that the single fill below paints at 0.55
    // alpha.
    for (int i = 0; i < 4; ++i) {
        double y = s * (0.2 + i * 0.2) - s * 0.045;
        roundRect(cr, s * 0.09, y, s * 0.09, s * 0.09, s * 0.02);
        roundRect(cr, s * 0.82, y, s * 0.09, s * 0.09, s * 0.02);
    }
    cairo_fill(cr);
    white(cr);
    playTriangle(cr, s * 0.48, s / 2, s * 0.42);

    platform::ui::TextStyle style;
    style.font = platform::ui::Font::boldSystemFontOfSize(h * 0.68);
    const double x = s + h * 0.2;
    platform::ui::Rect box(x, 0, w - x, h);
    platform::ui::TextMeasure::draw(cr, "影视", style, box, platform::ui::Color::rgb255(kGreen[0], 150, 78));
}

// Each entry gives the name, the width and height in points, the fixed-scale flag, the scale used
// only when that flag is set, and the drawing function. findDrawnImage returns the first entry
// whose name matches.
const std::vector<DrawnImage> kImages = {
    {"nav_icon_back", 30, 30, false, 0,
     [](cairo_t* cr, double, double h) {
         rgb(cr, 120, 120, 120);
         chevron(cr, 6, h / 2 - 8, 8, 16, -1, 2);
     }},
    {"player_icon_back", 30, 30, false, 0,
     [](cairo_t* cr, double, double h) {
         white(cr);
         chevron(cr, 9, h / 2 - 8, 8, 16, -1, 2);
     }},
    {"icon_empty", 100, 100, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 200, 200, 200);
         roundRect(cr, w * 0.15, h * 0.3, w * 0.7, h * 0.5, 6);
         stroke(cr, 3);
         cairo_move_to(cr, w * 0.15, h * 0.5);
         cairo_line_to(cr, w * 0.38, h * 0.5);
         cairo_line_to(cr, w * 0.42, h * 0.58);
         cairo_line_to(cr, w * 0.58, h * 0.58);
         cairo_line_to(cr, w * 0.62, h * 0.5);
         cairo_line_to(cr, w * 0.85, h * 0.5);
         stroke(cr, 3);
     }},
    {"rating", 62, 12, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 255, 170, 0);
         fiveStars(cr, w, h);
     }},
    {"rating_gray", 62, 12, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 210, 210, 210);
         fiveStars(cr, w, h);
     }},
    {"poster_placeholder", 100, 140, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 235, 235, 235);
         cairo_paint(cr);
         rgb(cr, 200, 200, 200);
         playTriangle(cr, w / 2, h / 2, w * 0.3);
     }},
    {"player_arrow_drop_down", 12, 8, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         // The player's drop-down arrows are inset by one point on every side, while the
         // icon_arrow entries below fill their whole box.
         triangle(cr, 1, 1, w - 1, 1, w / 2, h - 1);
     }},
    {"player_arrow_drop_up", 12, 8, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         triangle(cr, 1, h - 1, w - 1, h - 1, w / 2, 1);
     }},
    {"icon_arrow_drop_down", 10, 6, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         triangle(cr, 0, 0, w, 0, w / 2, h);
     }},
    {"icon_arrow_drop_down_green", 10, 6, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         triangle(cr, 0, 0, w, 0, w / 2, h);
     }},
    {"arrow_right", 8, 13, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 180, 180, 180);
         chevron(cr, 1.5, 1.5, w - 3, h - 3, 1, 1.5);
     }},
    {"arrow_down", 13, 8, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 180, 180, 180);
         chevron(cr, 1.5, 1.5, w - 3, h - 3, -2, 1.5);
     }},
    {"ad_cancel", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         // A half-transparent black disc behind a white cross made of two strokes.
         rgb(cr, 0, 0, 0, 0.5);
         cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * M_PI);
         cairo_fill(cr);
         white(cr);
         cairo_move_to(cr, w * 0.33, h * 0.33);
         cairo_line_to(cr, w * 0.67, h * 0.67);
         cairo_move_to(cr, w * 0.67, h * 0.33);
         cairo_line_to(cr, w * 0.33, h * 0.67);
         stroke(cr, 2);
     }},
    {"volume", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         speaker(cr, w, h);
         // Two wave arcs of ±45° around the speaker's right edge at 0.52w, with radii 0.18w and
         // 0.32w. cairo_new_sub_path stops cairo from drawing a line from the first arc's end to
         // the second arc's start.
         cairo_arc(cr, w * 0.52, h / 2, w * 0.18, -M_PI / 4, M_PI / 4);
         cairo_new_sub_path(cr);
         cairo_arc(cr, w * 0.52, h / 2, w * 0.32, -M_PI / 4, M_PI / 4);
         stroke(cr, 1.5);
     }},
    {"volume_mute", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         speaker(cr, w, h);
         cairo_move_to(cr, w * 0.64, h * 0.38);
         cairo_line_to(cr, w * 0.88, h * 0.62);
         cairo_move_to(cr, w * 0.88, h * 0.38);
         cairo_line_to(cr, w * 0.64, h * 0.62);
         stroke(cr, 1.5);
     }},
    {"player_big_lock_open", 40, 40, false, 0,
     [](cairo_t* cr, double w, double h) { padlock(cr, w, h, true, 3); }},
    {"player_big_lock_closed", 40, 40, false, 0,
     [](cairo_t* cr, double w, double h) { padlock(cr, w, h, false, 3); }},
    {"player_lock_open", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) { padlock(cr, w, h, true, 2); }},
    {"player_lock_closed", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) { padlock(cr, w, h, false, 2); }},
    {"player_next", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         playTriangle(cr, w * 0.45, h / 2, h * 0.55);
         cairo_rectangle(cr, w * 0.72, h * 0.22, w * 0.1, h * 0.56);
         cairo_fill(cr);
     }},
    {"player_next_disabled", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr, 0.35);
         playTriangle(cr, w * 0.45, h / 2, h * 0.55);
         cairo_rectangle(cr, w * 0.72, h * 0.22, w * 0.1, h * 0.56);
         cairo_fill(cr);
     }},
    // The volume bar's knob.
    {"player_bluebutton", 16, 16, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 30, 144, 230);
         cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
         // fill_preserve keeps the circle's path, so the white ring is stroked on exactly the same
         // circle.
         cairo_fill_preserve(cr);
         white(cr);
         cairo_set_line_width(cr, 1.5);
         cairo_stroke(cr);
     }},
    {"pause_nor", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         pauseBars(cr, w / 2, h / 2, h * 0.6);
     }},
    {"play_nor", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         playTriangle(cr, w / 2, h / 2, h * 0.6);
     }},
    {"progressThumb", 16, 16, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
         cairo_fill(cr);
     }},
    // Small icons that sit before the titles of the detail's play and download buttons.
    {"btn_img_play", 16, 16, false, 0,
     [](cairo_t* cr, double w, double h) {
         white(cr);
         playTriangle(cr, w / 2, h / 2, h * 0.75);
     }},
    {"btn_img_download", 16, 16, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 68, 68, 68);
         downArrow(cr, w / 2, h * 0.12, h * 0.88, 1.6);
     }},
    {"btn_icon_fav_select", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 240, 80, 80);
         heart(cr, w, h);
         cairo_fill(cr);
     }},
    {"btn_icon_fav_unselect", 24, 24, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         heart(cr, w, h);
         stroke(cr, 1.5);
     }},
    {"local_btn_pause", 30, 30, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
         stroke(cr, 1.5);
         pauseBars(cr, w / 2, h / 2, h * 0.4);
     }},
    {"local_btn_downloading", 30, 30, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         cairo_arc(cr, w / 2, h / 2, w / 2 - 1, 0, 2 * M_PI);
         stroke(cr, 1.5);
         downArrow(cr, w / 2, h * 0.28, h * 0.7, 1.5);
     }},
    {"download_downbutton", 30, 30, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         downArrow(cr, w / 2, h * 0.2, h * 0.75, 2);
     }},
    {"download_downbutton_cur", 30, 30, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         downArrow(cr, w / 2, h * 0.2, h * 0.75, 2);
     }},
    {"download_pausebutton", 30, 30, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         pauseBars(cr, w / 2, h / 2, h * 0.5);
     }},
    {"index_logo", 100, 28, false, 0, logo},
    {"icon_search", 22, 22, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         cairo_arc(cr, w * 0.42, h * 0.42, w * 0.28, 0, 2 * M_PI);
         stroke(cr, 2);
         cairo_move_to(cr, w * 0.63, h * 0.63);
         cairo_line_to(cr, w * 0.88, h * 0.88);
         stroke(cr, 2.5);
     }},
    {"icon_download", 22, 22, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         downArrow(cr, w / 2, h * 0.12, h * 0.68, 2);
         cairo_move_to(cr, w * 0.15, h * 0.88);
         cairo_line_to(cr, w * 0.85, h * 0.88);
         stroke(cr, 2);
     }},
    {"icon_more", 22, 22, false, 0,
     [](cairo_t* cr, double w, double h) {
         rgb(cr, 102, 102, 102);
         // Each dot is filled on its own. Without that, each cairo_arc would add a line from the
         // previous dot's end, joining the dots into one shape.
         for (int i = 0; i < 3; ++i) {
             cairo_arc(cr, w * (0.2 + 0.3 * i), h / 2, 2, 0, 2 * M_PI);
             cairo_fill(cr);
         }
     }},
    {"icon", 60, 60, false, 0,
     [](cairo_t* cr, double w, double h) {
         green(cr);
         roundRect(cr, 0, 0, w, h, 12);
         cairo_fill(cr);
         white(cr);
         playTriangle(cr, w / 2, h / 2, h * 0.45);
     }},
    {"LaunchImage-700-568h@2x.png", 320, 568, true, 2, launch},
    {"LaunchImage-568h@2x.png", 320, 568, true, 2, launch},
    {"LaunchImage-700-Portrait@2x~ipad.png", 768, 1024, true, 2, launch},
    {"LaunchImage-700-Portrait~ipad.png", 768, 1024, true, 1, launch},
    {"LaunchImage-700@2x.png", 320, 480, true, 2, launch},
    {"LaunchImage-Portrait@2x~ipad.png", 768, 1024, true, 2, launch},
    {"LaunchImage-Portrait~ipad.png", 768, 1024, true, 1, launch},
    {"LaunchImage@2x.png", 320, 480, true, 2, launch},
    {"LaunchImage-800-667h@2x.png", 375, 667, true, 2, launch},
    {"LaunchImage-800-Portrait-736h@3x.png", 414, 736, true, 3, launch},
};

// The pixel size rounds points times scale, so 30 at 2 becomes 60. cairo_scale lets the drawing
// function keep working in points. The context is destroyed before the write so that all drawing
// has reached the surface. The message is stored only when `error` is given, and the result tells
// whether the PNG was written.
bool writeOne(const DrawnImage& img, double scale, const std::string& path, std::string* error) {
    int pw = static_cast<int>(std::lround(img.width * scale));
    int ph = static_cast<int>(std::lround(img.height * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    img.draw(cr, img.width, img.height);
    cairo_destroy(cr);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS && error) *error = path + ": " + cairo_status_to_string(st);
    return st == CAIRO_STATUS_SUCCESS;
}

} // namespace

const std::vector<DrawnImage>& drawnImages() {
    return kImages;
}

// A linear scan that returns a pointer into the static table, or nullptr when no entry has the
// name.
const DrawnImage* findDrawnImage(const std::string& name) {
    for (auto& img : kImages)
        if (img.name == name) return &img;
    return nullptr;
}

int writeDrawnImages(const std::string& dir, std::string* error) {
    int written = 0;
    for (auto& img : kImages) {
        if (img.fixedScale) {
            if (!writeOne(img, img.scale, dir + "/" + img.name, error)) return -1;
            ++written;
            continue;
        }
        if (!writeOne(img, 1, dir + "/" + img.name + ".png", error)) return -1;
        if (!writeOne(img, 2, dir + "/" + img.name + "@2x.png", error)) return -1;
        written += 2;
    }
    return written;
}

} // namespace resources
