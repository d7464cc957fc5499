#pragma once

#include <cstdint>
#include <vector>

#include "engine/GeneratorState.h"

namespace quarnel {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The view's colours. The panel around the view is teal as well.
inline constexpr Rgb kTeal{0, 128, 128};
inline constexpr Rgb kYellow{255, 255, 0};   // the trace
inline constexpr Rgb kBlack{0, 0, 0};        // the shadows
inline constexpr Rgb kWhite{255, 255, 255};  // the centre line

// The view's pixels, rows from the top, four bytes a pixel: red, green, blue and 255. Every front
// end puts this image as it is, so the view looks the same everywhere.
struct ViewImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Draws the view: the teal background, the white centre line with its black shadow, then the
// black shadow trace and the yellow trace over it, with one-pixel pens.
void DrawView(const TracePoints& mainTrace, const TracePoints& shadowTrace, int32_t width, int32_t height,
              ViewImage& image);

}  // namespace quarnel
