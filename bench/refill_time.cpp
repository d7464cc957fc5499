// Times the refill of one buffer (both channels, as a done notification does) and compares it
// with the 1.00227 s the other buffer takes to play. Built for wasm, where long double is
// computed in software; run it under node, whose engine is the one Chromium uses:
//   node --no-experimental-fetch build/web/bench/refill_time.js
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/GeneratorState.h"

int main() {
    using namespace quarnel;
    using Clock = std::chrono::steady_clock;
    GeneratorState s;
    InitGeneratorState(s);
    s.left.amplitude = s.right.amplitude = 1.0;
    constexpr double kPlaySeconds = static_cast<double>(kBufferSamples / 2) / kSampleRate;
    constexpr int kRounds = 30;

    for (const int32_t frequency : {440, 1000, 20000}) {
        std::vector<double> ms;
        for (int i = 0; i < kRounds; ++i) {
            const auto start = Clock::now();
            FillBuf(s, s.bufferB, 0, s.left.phase, frequency);
            FillBuf(s, s.bufferB, 1, s.right.phase, frequency);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        std::printf(
            "refill at %5d Hz: median %.2f ms, min %.2f ms, max %.2f ms over %d; %.2f %% of the %.5f s a "
            "buffer plays\n",
            frequency, median, ms.front(), ms.back(), kRounds, 100.0 * median / (1000.0 * kPlaySeconds),
            kPlaySeconds);
    }
    return 0;
}
