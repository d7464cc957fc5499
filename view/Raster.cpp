#include "view/Raster.h"

#include <cstdlib>
#include <utility>

namespace quarnel {

namespace {

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kTealPen{0, 128, 128};
constexpr Colour kBlackPen{0, 0, 0};
constexpr Colour kWhitePen{255, 255, 255};
constexpr Colour kYellowPen{255, 255, 0};

void Plot(ViewImage& image, int32_t x, int32_t y, Colour c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

// Both end points included, as a one-pixel pen draws them; one pixel per step of the longer axis.
void Line(ViewImage& image, TracePoint from, TracePoint to, Colour c) {
    const int32_t dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
    const int32_t sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    int32_t err = dx - dy;
    int32_t x = from.x, y = from.y;
    for (;;) {
        Plot(image, x, y, c);
        if (x == to.x && y == to.y) return;
        const int32_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void Polyline(ViewImage& image, const TracePoints& points, Colour c) {
    for (std::size_t i = 1; i < points.size(); ++i) Line(image, points[i - 1], points[i], c);
    if (points.size() == 1) Plot(image, points[0].x, points[0].y, c);
}

}  // namespace

void DrawView(const TracePoints& mainTrace, const TracePoints& shadowTrace, int32_t width, int32_t height,
              ViewImage& image) {
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = kTealPen.r;
        image.rgba[i + 1] = kTealPen.g;
        image.rgba[i + 2] = kTealPen.b;
        image.rgba[i + 3] = 255;
    }
    const int32_t half = height / 2;
    Line(image, {1, half + 1}, {width, half + 1}, kBlackPen);
    Line(image, {0, half}, {width - 1, half}, kWhitePen);
    Polyline(image, shadowTrace, kBlackPen);
    Polyline(image, mainTrace, kYellowPen);
}

}  // namespace quarnel
