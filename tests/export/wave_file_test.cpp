#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "export/WaveFile.h"

namespace quarnel {
namespace {

using namespace std::string_literals;

std::string Le16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Le32(uint32_t v) {
    return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16));
}

std::string Slice(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes.data()) + offset, size};
}

// The samples the data chunk must hold, little-endian.
std::string SamplesLe(const SampleBuffer& samples, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += Le16(static_cast<uint16_t>(samples[i]));
    return out;
}

class WaveBytes : public ::testing::Test {
protected:
    void SetUp() override {
        InitGeneratorState(s);
        IdleRefill(s);
    }
    GeneratorState s;
};

TEST_F(WaveBytes, EveryFieldAtItsOffset) {
    const auto file = BuildWaveFile(s, CivilDate{2026, 3, 7});
    struct Row {
        std::size_t offset;
        std::string bytes;
    };
    const Row rows[] = {
        {0, "RIFF"},
        {4, Le32(88498)},
        {8, "WAVE"},
        {12, "fmt "},
        {16, Le32(16)},
        {20, Le16(1) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16)},
        {36, "data"},
        {40, Le32(88400)},
        {44, SamplesLe(s.bufferA, 44200)},
        {88444, "LIST"},
        {88448, Le32(54)},
        {88452, "INFO"},
        {88456, "ICRD"},
        {88460, Le32(11)},
        {88464, "2026-03-07\0"s},
        {88475, "\0"s},
        {88476, "ISFT"},
        {88480, Le32(21)},
        {88484, "TANDRIX'Quarnel Wave\0"s},
        {88505, "\0"s},
    };
    // The rows cover the file without gap, so no byte goes unchecked.
    std::size_t next = 0;
    for (const Row& row : rows) {
        ASSERT_EQ(row.offset, next);
        ASSERT_LE(row.offset + row.bytes.size(), file.size());
        EXPECT_EQ(Slice(file, row.offset, row.bytes.size()), row.bytes) << "at offset " << row.offset;
        next = row.offset + row.bytes.size();
    }
    EXPECT_EQ(next, 88506u);
    EXPECT_EQ(file.size(), 88506u);
}

TEST_F(WaveBytes, DateIsZeroPaddedAndKeepsItsWidth) {
    struct Row {
        CivilDate date;
        std::string text;
    };
    const Row rows[] = {
        {{1999, 12, 31}, "1999-12-31\0"s},
        {{987, 1, 2}, "0987-01-02\0"s},
        {{12345, 13, 0}, "9999-13-00\0"s},  // nonsense from a broken clock must not move the chunks after it
    };
    for (const Row& row : rows) {
        const auto file = BuildWaveFile(s, row.date);
        ASSERT_EQ(file.size(), kWaveFileBytes);
        EXPECT_EQ(Slice(file, 88464, 11), row.text);
        EXPECT_EQ(Slice(file, 88476, 4), "ISFT");
    }
}

TEST_F(WaveBytes, DataIsTheFirstHalfOfBufferAWhateverTheSettings) {
    struct Row {
        int32_t leftHz, rightHz;
        double leftAmp, rightAmp;
    };
    const Row rows[] = {
        {35, 20000, 1.0, 1.0},
        {440, 441, 0.2, 0.7},
        {12345, 60, 0.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.leftHz << " Hz / " << row.rightHz << " Hz");
        s.left = {row.leftHz, row.leftAmp, 0};
        s.right = {row.rightHz, row.rightAmp, 0};
        IdleRefill(s);
        const auto file = BuildWaveFile(s, CivilDate{2026, 3, 7});
        ASSERT_EQ(file.size(), 88506u);
        EXPECT_EQ(Slice(file, 44, 88400), SamplesLe(s.bufferA, 44200));
    }
}

TEST_F(WaveBytes, VolumeZeroGivesSilence) {
    ASSERT_NE(s.bufferA[3], 0);  // the default tone is there first, so silence has to be written
    s.left.amplitude = 0.0;
    s.right.amplitude = 0.0;
    IdleRefill(s);
    const auto file = BuildWaveFile(s, CivilDate{2026, 3, 7});
    ASSERT_EQ(file.size(), 88506u);
    EXPECT_TRUE(std::all_of(file.begin() + 44, file.begin() + 44 + 88400, [](uint8_t b) { return b == 0; }));
}

TEST_F(WaveBytes, ReleasedBufferGivesSilenceNotAShortFile) {
    ReleaseGeneratorState(s);
    const auto file = BuildWaveFile(s, CivilDate{2026, 3, 7});
    ASSERT_EQ(file.size(), 88506u);
    EXPECT_TRUE(std::all_of(file.begin() + 44, file.begin() + 44 + 88400, [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quarnel
