#pragma once

namespace quarnel {

// The view's raster drawn into a box of another size, nearest-neighbour: the box pixel at `at`
// shows the raster pixel under its centre. Nearest, not smooth: the trace and the grid are lines
// one pixel wide on flat colours, which smoothing would blur into half-tones at 125 %; this way
// every pixel shown is one of the form's, and a test can tell which.
inline int ViewSourcePixel(int at, int boxSize, int rasterSize) {
    if (boxSize <= 0) return 0;
    const long long source = (2LL * at + 1) * rasterSize / (2LL * boxSize);
    return static_cast<int>(source < rasterSize ? source : rasterSize - 1);
}

}  // namespace quarnel
