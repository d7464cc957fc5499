#include "view/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "view/Trace.h"

namespace quarnel {
namespace {

Rgb At(const ViewImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// Within a pixel of some segment's bounding box: where a one-pixel line may have drawn.
std::vector<bool> NearTraces(const TracePoints& main, const TracePoints& shadow) {
    std::vector<bool> near(static_cast<std::size_t>(kViewWidth) * kViewHeight);
    for (const TracePoints* trace : {&main, &shadow}) {
        for (std::size_t i = 1; i < trace->size(); ++i) {
            const TracePoint a = (*trace)[i - 1], b = (*trace)[i];
            const int32_t left = std::max(std::min(a.x, b.x) - 1, 0);
            const int32_t right = std::min(std::max(a.x, b.x) + 1, kViewWidth - 1);
            const int32_t top = std::max(std::min(a.y, b.y) - 1, 0);
            const int32_t bottom = std::min(std::max(a.y, b.y) + 1, kViewHeight - 1);
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x)
                    near[static_cast<std::size_t>(y) * kViewWidth + x] = true;
        }
    }
    return near;
}

struct Case {
    int32_t frequency;
    double volume;
    ZoomMode zoom;
};

class RasterTest : public ::testing::TestWithParam<Case> {};

TEST_P(RasterTest, TraceOverCentreLineOnTeal) {
    GeneratorState s;
    InitGeneratorState(s);
    s.left.frequency = s.right.frequency = GetParam().frequency;
    s.left.amplitude = s.right.amplitude = GetParam().volume;
    s.zoomMode = GetParam().zoom;
    SynthWave(s);
    ViewImage image;
    DrawView(s.mainTrace, s.shadowTrace, kViewWidth, kViewHeight, image);

    ASSERT_EQ(image.width, 616);
    ASSERT_EQ(image.height, 337);
    ASSERT_EQ(image.rgba.size(), 616u * 337u * 4u);
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << "byte " << i;

    // The yellow trace is drawn last, so every one of its points shows.
    for (const TracePoint& p : s.mainTrace) EXPECT_EQ(At(image, p.x, p.y), kYellow) << p.x << "," << p.y;

    const std::vector<bool> near = NearTraces(s.mainTrace, s.shadowTrace);
    const int32_t half = kViewHeight / 2;
    for (int32_t y = 0; y < kViewHeight; ++y) {
        for (int32_t x = 0; x < kViewWidth; ++x) {
            if (near[static_cast<std::size_t>(y) * kViewWidth + x]) continue;
            const Rgb expected = y == half ? kWhite : y == half + 1 && x >= 1 ? kBlack : kTeal;
            EXPECT_EQ(At(image, x, y), expected) << x << "," << y;
        }
    }
    ReleaseGeneratorState(s);
}

INSTANTIATE_TEST_SUITE_P(States, RasterTest,
                         ::testing::Values(Case{440, 1.0, ZoomMode::Normal},
                                           Case{5000, 0.2, ZoomMode::Fourfold},
                                           Case{35, 0.2, ZoomMode::Quarter},
                                           Case{1000, 0.0, ZoomMode::Normal}));

}  // namespace
}  // namespace quarnel
