// Points, sizes, rectangles, edge insets and colours of the view tree, in points.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/foundation/Device.h"

namespace platform::ui {

using platform::Size;

// A location in points; the y axis grows downward, as the layout code and rounded-rectangle arcs
// assume.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// Origin plus size; max and mid values are derived, so a negative size puts maxX left of minX.
struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // Half-open: a point on the right or bottom edge is outside, so rectangles that share an edge
    // never both contain it.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Zero or negative width or height counts as empty.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Color {
    double r = 0, g = 0, b = 0, a = 0; // 0..1; alpha 0 is clear
    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    // Channels from 0 to 255 are scaled to 0..1; alpha is already 0..1.
    static Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color white(double w = 1, double a = 1) { return {w, w, w, a}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // Any alpha of 0 or below is treated as clear.
    bool isClear() const { return a <= 0; }
    bool operator==(const Color&) const = default;
};

} // namespace platform::ui
