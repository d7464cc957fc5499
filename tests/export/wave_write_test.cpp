#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "export/WaveFile.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

constexpr CivilDate kDay{2026, 3, 7};

std::vector<uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAllBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindOnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / tool;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

class WaveWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "quarnel-wave-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder = pattern;
        target = folder / "tone.wav";
        InitGeneratorState(s);
        IdleRefill(s);
        options.today = [] { return kDay; };
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    fs::path target;
    GeneratorState s;
    WaveWriteOptions options;
};

TEST_F(WaveWrite, StoresBufferAAsItIsAndChangesNothing) {
    // A ramp no refill could produce, so any refill would show.
    for (std::size_t i = 0; i < s.bufferA.size(); ++i)
        s.bufferA[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
    const GeneratorState before = s;

    ASSERT_TRUE(WriteWaveFile(target, s, options).ok());

    EXPECT_EQ(ReadAll(target), BuildWaveFile(before, kDay));
    EXPECT_EQ(s.bufferA, before.bufferA);
    EXPECT_EQ(s.bufferB, before.bufferB);
    EXPECT_EQ(s.left.phase, before.left.phase);
    EXPECT_EQ(s.right.phase, before.right.phase);
}

TEST_F(WaveWrite, ReadersAcceptTheFileWithoutWarnings) {
    ASSERT_TRUE(WriteWaveFile(target, s, options).ok());
    ASSERT_EQ(target.string().find('\''), std::string::npos);
    const std::string file = Quoted(target.string());
    const fs::path errors = folder / "stderr.txt";

    struct Reader {
        const char* tool;               // installed by scripts/deps, so a missing one is a failure
        std::vector<std::string> runs;  // arguments before the file name, one run each
        const char* expected;
    };
    const Reader readers[] = {
        {"soxi", {"-t", "-c", "-r", "-b", "-e", "-s"}, "wav\n2\n44100\n16\nSigned Integer PCM\n22100\n"},
        {"python3",
         {"-W error -c 'import sys, wave\n"
          "with wave.open(sys.argv[1]) as w:\n"
          "    print(w.getnchannels(), w.getframerate(), 8 * w.getsampwidth(), w.getnframes(),"
          " len(w.readframes(w.getnframes())))'"},
         "2 44100 16 22100 88400\n"},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.tool);
        const std::string tool = FindOnPath(r.tool);
        ASSERT_FALSE(tool.empty()) << r.tool << " is not on PATH; scripts/deps installs it";
        fs::remove(errors);
        std::string command;
        for (const std::string& run : r.runs) {
            if (!command.empty()) command += " && ";
            command += Quoted(tool) + " " + run + " " + file + " 2>>" + Quoted(errors.string());
        }

        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char chunk[256];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        const int status = ::pclose(pipe);

        const auto err = ReadAll(errors);
        EXPECT_EQ(std::string(err.begin(), err.end()), "");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        EXPECT_EQ(out, r.expected);
    }
}

TEST_F(WaveWrite, MissingFolderFailsAtTheTemporaryFileAndLeavesNothing) {
    const fs::path missing = folder / "no-such-folder" / "tone.wav";
    const WaveWriteResult r = WriteWaveFile(missing, s, options);
    EXPECT_EQ(r.step, WaveWriteStep::CreateTemp);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(DescribeWaveWriteError(r), "フォルダが見つかりません");
    EXPECT_TRUE(Entries(folder).empty());
}

// Passes the bytes on to the real file in pieces, with the given troubles on the way.
struct FakeWrite {
    std::size_t chunk;      // most bytes per call; 0: reports no progress
    std::size_t failAfter;  // bytes written before every call fails
    int failError;
    bool interrupt;  // every other call is interrupted first
};

TEST_F(WaveWrite, WriteTroublesLeaveTheOldTargetOrTheWholeNewFile) {
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    struct Row {
        const char* what;
        FakeWrite fake;
        WaveWriteStep step;
        int error;
    };
    const Row rows[] = {
        {"short writes and EINTR", {1000, kNever, 0, true}, WaveWriteStep::None, 0},
        {"disk full half way", {4096, 44253, ENOSPC, false}, WaveWriteStep::Write, ENOSPC},
        {"EIO at once", {4096, 0, EIO, false}, WaveWriteStep::Write, EIO},
        {"no progress", {0, kNever, 0, false}, WaveWriteStep::Write, EIO},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 't', 'a', 'k', 'e', '\n'};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteAllBytes(target, old);
        std::size_t written = 0;
        bool interrupted = false;
        options.write = [&, f = row.fake](int fd, const void* data, size_t count) -> ssize_t {
            if (f.interrupt && (interrupted = !interrupted)) return errno = EINTR, -1;
            if (written >= f.failAfter) return errno = f.failError, -1;
            const std::size_t n = std::min({count, f.chunk, f.failAfter - written});
            const ssize_t done = ::write(fd, data, n);
            if (done > 0) written += static_cast<std::size_t>(done);
            return done;
        };

        const WaveWriteResult r = WriteWaveFile(target, s, options);

        EXPECT_EQ(r.step, row.step);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(ReadAll(target), r.ok() ? BuildWaveFile(s, kDay) : old);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"tone.wav"});
    }
    EXPECT_EQ(DescribeWaveWriteError({WaveWriteStep::Write, ENOSPC}), "ディスクの空きが足りません");
}

TEST_F(WaveWrite, TargetThatIsAFolderFailsAtTheRenameAndLeavesNoTemporaryFile) {
    fs::create_directory(target);
    const WaveWriteResult r = WriteWaveFile(target, s, options);
    EXPECT_EQ(r.step, WaveWriteStep::Rename);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"tone.wav"});
}

TEST_F(WaveWrite, PermissionsFollowTheUmask) {
    const mode_t saved = ::umask(027);
    const WaveWriteResult r = WriteWaveFile(target, s, options);
    ::umask(saved);
    ASSERT_TRUE(r.ok());
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WaveWriteError, NamesTheReason) {
    struct Row {
        WaveWriteResult result;
        std::string text;
    };
    const Row rows[] = {
        {{WaveWriteStep::None, 0}, ""},
        {{WaveWriteStep::CreateTemp, EACCES}, "書き込みの権限がありません"},
        {{WaveWriteStep::Rename, EPERM}, "書き込みの権限がありません"},
        {{WaveWriteStep::CreateTemp, EROFS}, "読み取り専用の場所です"},
        {{WaveWriteStep::Sync, EIO}, "書き込みに失敗しました（エラー番号 " + std::to_string(EIO) + "）"},
    };
    for (const Row& row : rows) EXPECT_EQ(DescribeWaveWriteError(row.result), row.text) << row.result.error;
}

}  // namespace
}  // namespace quarnel
