// Writes everything the engine and the trace compute as raw bytes, so that two builds (say x86-64
// and arm64 under qemu) can be compared byte for byte:
//   sample_dump [--steps FIRST LAST] > file            writes the stream
//   sample_dump [--steps FIRST LAST] --compare FILE    regenerates it and counts differing samples
// FILE may be - (standard input), so a stream can be piped in from the other machine's build.
// The stream: the sine table (doubles), the trace row of every int16 value, then for each of the
// 11 volumes and each step the whole buffer A that an idle refill writes from phase 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "engine/GeneratorState.h"
#include "view/Trace.h"

namespace {

using namespace quarnel;

constexpr double kVolumes[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};

struct Options {
    int32_t firstStep = 11;
    int32_t lastStep = 6531;
    const char* compareWith = nullptr;
};

// The lowest frequency in the control's range that gives each step.
std::map<int32_t, int32_t> FrequencyOfStep(const GeneratorState& s) {
    std::map<int32_t, int32_t> out;
    for (int32_t f = kMinFrequency; f <= kMaxFrequency; ++f) out.emplace(ToneStep(s, f), f);
    return out;
}

// One section of the stream: a name for the report and its bytes.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Put(const std::string& what, const void* data, std::size_t bytes, std::size_t itemBytes) = 0;
};

class WriteSink : public Sink {
public:
    bool Put(const std::string&, const void* data, std::size_t bytes, std::size_t) override {
        return std::fwrite(data, 1, bytes, stdout) == bytes;
    }
};

class CompareSink : public Sink {
public:
    explicit CompareSink(std::FILE* in) : in_(in) {}

    bool Put(const std::string& what, const void* data, std::size_t bytes, std::size_t itemBytes) override {
        other_.resize(bytes);
        if (std::fread(other_.data(), 1, bytes, in_) != bytes) {
            std::fprintf(stderr, "sample_dump: the other stream ends before %s\n", what.c_str());
            return false;
        }
        const auto* mine = static_cast<const unsigned char*>(data);
        const std::string section = what.substr(0, what.find(' '));
        Count& c = counts_[section];
        c.items += bytes / itemBytes;
        for (std::size_t i = 0; i < bytes; i += itemBytes) {
            if (std::memcmp(mine + i, other_.data() + i, itemBytes) == 0) continue;
            ++c.differing;
            if (shown_++ < 20) {
                std::printf("differs: %s item %zu: this 0x", what.c_str(), i / itemBytes);
                for (std::size_t b = itemBytes; b-- > 0;) std::printf("%02x", mine[i + b]);
                std::printf(", other 0x");
                for (std::size_t b = itemBytes; b-- > 0;) std::printf("%02x", other_[i + b]);
                std::printf("\n");
            }
        }
        return true;
    }

    bool Report() const {
        uint64_t total = 0;
        for (const auto& [section, c] : counts_) {
            std::printf("%s: %llu of %llu differ\n", section.c_str(),
                        static_cast<unsigned long long>(c.differing),
                        static_cast<unsigned long long>(c.items));
            total += c.differing;
        }
        const bool trailing = std::fgetc(in_) != EOF;
        if (trailing) std::printf("the other stream is longer\n");
        return total == 0 && !trailing;
    }

private:
    struct Count {
        uint64_t items = 0;
        uint64_t differing = 0;
    };
    std::FILE* in_;
    std::vector<unsigned char> other_;
    std::map<std::string, Count> counts_;
    int shown_ = 0;
};

bool Dump(const Options& o, Sink& sink) {
    GeneratorState s;
    InitGeneratorState(s);
    if (!sink.Put("table", s.sineTable.data(), s.sineTable.size() * sizeof(double), sizeof(double)))
        return false;

    // Every int16 value on one row, read one sample per column.
    SampleBuffer ramp(65536);
    std::iota(ramp.begin(), ramp.end(), static_cast<int16_t>(-32768));
    TracePoints main, shadow;
    ComputeTrace(ramp, static_cast<int32_t>(ramp.size()), kViewHeight, ZoomMode::Fourfold, main, shadow);
    std::vector<int32_t> ys;
    for (const TracePoint& p : main) ys.push_back(p.y);
    if (!sink.Put("trace", ys.data(), ys.size() * sizeof(int32_t), sizeof(int32_t))) return false;

    const auto frequencies = FrequencyOfStep(s);
    for (std::size_t v = 0; v < std::size(kVolumes); ++v) {
        for (int32_t step = o.firstStep; step <= o.lastStep; ++step) {
            const auto it = frequencies.find(step);
            if (it == frequencies.end()) {
                std::fprintf(stderr, "sample_dump: no frequency gives step %d\n", step);
                return false;
            }
            s.left.amplitude = s.right.amplitude = kVolumes[v];
            s.left.frequency = s.right.frequency = it->second;
            s.left.phase = s.right.phase = 0;
            IdleRefill(s);
            const std::string what = "samples volume " + std::to_string(v) + " step " + std::to_string(step);
            if (!sink.Put(what, s.bufferA.data(), kBufferBytes, sizeof(int16_t))) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--steps" && i + 2 < argc) {
            o.firstStep = std::atoi(argv[++i]);
            o.lastStep = std::atoi(argv[++i]);
        } else if (a == "--compare" && i + 1 < argc) {
            o.compareWith = argv[++i];
        } else {
            std::fprintf(stderr, "usage: sample_dump [--steps FIRST LAST] [--compare FILE|-]\n");
            return 2;
        }
    }
    if (o.firstStep < 11 || o.lastStep > 6531 || o.firstStep > o.lastStep) {
        std::fprintf(stderr, "sample_dump: steps lie in 11 ... 6531\n");
        return 2;
    }
    if (!o.compareWith) {
        WriteSink sink;
        return Dump(o, sink) && std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::FILE* in = std::strcmp(o.compareWith, "-") == 0 ? stdin : std::fopen(o.compareWith, "rb");
    if (!in) {
        std::fprintf(stderr, "sample_dump: cannot open %s\n", o.compareWith);
        return 2;
    }
    CompareSink sink(in);
    const bool complete = Dump(o, sink);
    const bool same = sink.Report();
    return complete && same ? 0 : 1;
}
