#include "view/Raster.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace quarnel {

namespace {

void Plot(ViewImage& image, int32_t x, int32_t y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

// The lines below follow the pixels of Qt's raster engine for a one-pixel cosmetic pen with square
// caps, so the desktop view keeps the look it had when QPainter drew it. Coordinates are fixed
// point: end points in 26.6, the minor axis while stepping in 16.16.

constexpr int kCapBegin = 1;  // half a pixel more before the lower major end
constexpr int kCapEnd = 2;    // half a pixel more after the upper major end

int SwapCaps(int caps) {
    return ((caps & kCapBegin) << 1) | ((caps & kCapEnd) >> 1);
}

// Which way a segment ran: steep ones step along y, backward ones towards smaller coordinates.
struct Heading {
    bool steep = false;
    bool backward = false;
    friend bool operator==(Heading, Heading) = default;
};

// What one segment of a polyline leaves for the next, so a joint pixel is neither drawn twice
// nor left out where the path turns.
struct Joint {
    TracePoint lastPixel{-1, -1};  // x < 0 means none, even for a real pixel left of the image, as in Qt
    Heading heading;
    bool shallow = false;  // the minor axis moved less than a quarter pixel a step
};

// One pixel for each step along the longer (major) axis a, from the lower end up to but not including
// the upper one unless that end is capped; b is the other (minor) axis.
void Segment(ViewImage& image, TracePoint from, TracePoint to, int caps, Joint& joint, Rgb c) {
    const bool steep = std::abs(to.x - from.x) < std::abs(to.y - from.y);
    int64_t a1 = int64_t{steep ? from.y : from.x} * 64, b1 = int64_t{steep ? from.x : from.y} * 64;
    int64_t a2 = int64_t{steep ? to.y : to.x} * 64, b2 = int64_t{steep ? to.x : to.y} * 64;
    if (a1 == a2) return;  // a zero-length segment draws nothing; the points come afterwards
    const bool backward = a1 > a2;
    if (backward) {
        std::swap(a1, a2);
        std::swap(b1, b2);
        caps = SwapCaps(caps);
    }
    // Where the path doubles back on its axis, a cap at the turn puts back the tip pixel that
    // neither segment would draw.
    if (joint.heading.steep == steep && joint.heading.backward != backward)
        caps |= backward ? kCapEnd : kCapBegin;

    const int64_t step = (b2 - b1) * 65536 / (a2 - a1);  // truncated, as Qt divides
    int64_t b = b1 * 1024;
    if (caps & kCapBegin) {
        a1 -= 32;
        b -= step >> 1;
    }
    if (caps & kCapEnd) a2 += 32;
    int64_t a = (a1 + 32) >> 6;
    int64_t aEnd = (a2 + 32) >> 6;
    if (a == aEnd) return;
    // Each major pixel is sampled at its centre; a rising minor axis rounds up there.
    b += ((a * 64 + (step > 0 ? 32 : 0) - a1) * step) >> 6;

    auto pixel = [steep](int64_t major, int64_t minor16) {
        const auto m = static_cast<int32_t>(major), n = static_cast<int32_t>(minor16 >> 16);
        return steep ? TracePoint{n, m} : TracePoint{m, n};
    };
    TracePoint first = pixel(a, b);
    TracePoint last = pixel(aEnd - 1, b + (aEnd - a - 1) * step);
    if (backward) std::swap(first, last);

    const Heading heading{steep, backward};
    const bool shallow = std::abs(step) < (1 << 14);
    if (joint.lastPixel.x >= 0) {
        const TracePoint& prev = joint.lastPixel;
        if (first == prev) {
            // The previous segment drew this pixel already.
            if (backward) {
                --aEnd;
            } else {
                ++a;
                b += step;
            }
        } else if (joint.heading != heading &&
                   ((shallow && joint.shallow && prev.x != first.x && prev.y != first.y) ||
                    std::abs(prev.x - first.x) > 1 || std::abs(prev.y - first.y) > 1)) {
            // A turn that would leave a gap: draw one more pixel at the joint.
            if (backward) {
                ++aEnd;
            } else {
                --a;
                b -= step;
            }
        }
    }
    joint.heading = heading;
    joint.shallow = shallow;
    joint.lastPixel = last;

    // At least one pixel, even when the duplicate was the segment's only one (Qt does the same).
    do {
        const TracePoint p = pixel(a, b);
        Plot(image, p.x, p.y, c);
        b += step;
    } while (++a < aEnd);
}

// QPainter::drawLine: both ends capped; a line of no length is a point.
void Line(ViewImage& image, TracePoint from, TracePoint to, Rgb c) {
    if (from == to) {
        Plot(image, from.x, from.y, c);
        return;
    }
    Joint joint;
    Segment(image, from, to, kCapBegin | kCapEnd, joint, c);
}

// QPainter::drawPolyline for an open path: caps at its two ends only. The traces never close
// (their x runs on), so Qt's handling of a path ending where it began is not needed.
void Polyline(ViewImage& image, const TracePoints& points, Rgb c) {
    Joint joint;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const int caps = (i == 1 ? kCapBegin : 0) | (i + 1 == points.size() ? kCapEnd : 0);
        Segment(image, points[i - 1], points[i], caps, joint, c);
    }
}

void Points(ViewImage& image, const TracePoints& points, Rgb c) {
    for (const TracePoint& p : points) Plot(image, p.x, p.y, c);
}

}  // namespace

void DrawView(const TracePoints& mainTrace, const TracePoints& shadowTrace, int32_t width, int32_t height,
              ViewImage& image) {
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(height));
    if (image.rgba.empty()) return;
    // One teal row, then copies of it: the background costs little more than the memory it fills.
    for (std::size_t i = 0; i < row; i += 4) {
        image.rgba[i] = kTeal.r;
        image.rgba[i + 1] = kTeal.g;
        image.rgba[i + 2] = kTeal.b;
        image.rgba[i + 3] = 255;
    }
    for (std::size_t at = row; at < image.rgba.size(); at += row)
        std::memcpy(image.rgba.data() + at, image.rgba.data(), row);
    const int32_t half = height / 2;
    Line(image, {1, half + 1}, {width, half + 1}, kBlack);
    Line(image, {0, half}, {width - 1, half}, kWhite);
    // The vertices again after each polyline, as the old painting did: the joints always show.
    Polyline(image, shadowTrace, kBlack);
    Points(image, shadowTrace, kBlack);
    Polyline(image, mainTrace, kYellow);
    Points(image, mainTrace, kYellow);
}

}  // namespace quarnel
