#include <benchmark/benchmark.h>

#include "engine/GeneratorState.h"
#include "view/Raster.h"
#include "view/Trace.h"

namespace {

using namespace quarnel;

void BM_FillBufBothChannels(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    for (auto _ : st) {
        FillBuf(s, s.bufferB, 0, s.left.phase, 1000);
        FillBuf(s, s.bufferB, 1, s.right.phase, 1000);
        benchmark::DoNotOptimize(s.bufferB.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(kBufferSamples));
}
BENCHMARK(BM_FillBufBothChannels)->Unit(benchmark::kMicrosecond);

// FillBuf's loop with the product in double instead of long double. Where long double is
// computed in software (IEEE quad on arm64), the ratio of the two is the price of that.
void FillInDouble(const GeneratorState& s, std::span<int16_t> buffer, std::size_t start, int32_t& phase,
                  int32_t step) {
    const double gain = 32767.0 * s.left.amplitude;
    int32_t p = phase;
    for (std::size_t i = start; i < buffer.size(); i += 2) {
        buffer[i] = static_cast<int16_t>(gain * s.sineTable[static_cast<std::size_t>(p)]);
        p += step;
        if (p >= s.tableSize) p -= s.tableSize;
    }
    phase = p;
}

void BM_FillBothChannelsInDouble(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    const int32_t step = ToneStep(s, 1000);
    for (auto _ : st) {
        FillInDouble(s, s.bufferB, 0, s.left.phase, step);
        FillInDouble(s, s.bufferB, 1, s.right.phase, step);
        benchmark::DoNotOptimize(s.bufferB.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(kBufferSamples));
}
BENCHMARK(BM_FillBothChannelsInDouble)->Unit(benchmark::kMicrosecond);

void BM_ComputeTrace(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    IdleRefill(s);
    for (auto _ : st) {
        ComputeTrace(s.bufferA, kViewWidth, kViewHeight, static_cast<ZoomMode>(st.range(0)), s.mainTrace,
                     s.shadowTrace);
        benchmark::DoNotOptimize(s.mainTrace.data());
    }
}
BENCHMARK(BM_ComputeTrace)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The view's whole image at full volume, where the trace's segments are longest.
void BM_DrawView(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    s.left.amplitude = s.right.amplitude = 1.0;
    s.zoomMode = static_cast<ZoomMode>(st.range(0));
    SynthWave(s);
    ViewImage image;
    for (auto _ : st) {
        DrawView(s.mainTrace, s.shadowTrace, kViewWidth, kViewHeight, image);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_DrawView)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
