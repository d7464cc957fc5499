#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "export/SaveName.h"
#include "export/posix/ReplaceFile.h"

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

WaveWriteResult Failed(WaveWriteStep step, int error, const fs::path& linkTarget = {}) {
    WaveWriteResult r;
    r.step = step;
    r.error = error;
    r.linkTarget = linkTarget;
    return r;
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
    EXPECT_EQ(DescribeWaveWriteError(r), "フォルダが見つかりません。保存先のフォルダを選び直してください。");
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
    EXPECT_EQ(DescribeWaveWriteError(Failed(WaveWriteStep::Write, ENOSPC)),
              "ディスクの空きが足りません。不要なファイルを消すか、別のディスクに保存してください。");
}

// The system's own idea of the local date, as `date` prints it.
std::string SystemDate() {
    FILE* pipe = ::popen("date +%F", "r");
    if (!pipe) return {};
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line, std::strcspn(line, "\n")) : std::string();
}

TEST(LocalDate, AFileSavedTodayCarriesTheDateTheSystemShows) {
    GeneratorState s;
    InitGeneratorState(s);
    std::string before, after;
    std::vector<uint8_t> file;
    do {  // again if midnight passed in between
        before = SystemDate();
        file = BuildWaveFile(s, LocalToday());
        after = SystemDate();
    } while (before != after);
    ASSERT_EQ(before.size(), 10u) << before;
    EXPECT_EQ(std::string(file.begin() + 88464, file.begin() + 88475), before + '\0');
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
    const std::string eio = std::string(std::strerror(EIO)) + "、エラー番号 " + std::to_string(EIO);
    const Row rows[] = {
        {{}, ""},
        {Failed(WaveWriteStep::CreateTemp, EACCES),
         "このフォルダには書き込めません。ホームフォルダなど、書き込めるフォルダに保存してください。"},
        {Failed(WaveWriteStep::Rename, EPERM),
         "このファイルを置き換える権限がありません。別の名前で保存してください。"},
        {Failed(WaveWriteStep::CreateTemp, EROFS),
         "読み取り専用の場所です。ホームフォルダなど、書き込める場所に保存してください。"},
        {Failed(WaveWriteStep::Sync, EIO),
         "書き込みに失敗しました（" + eio + "）。もう一度保存するか、別の場所に保存してください。"},
        {Failed(WaveWriteStep::SyncFolder, EIO),
         "ファイルは書きましたが、ディスクに書き込めたかを確かめられませんでした（" + eio +
             "）。ディスクを確かめて、もう一度保存してください。"},
        {Failed(WaveWriteStep::KeepAttributes, EPERM, "/music/a.wav"),
         "書き込みの権限がありません。書き込めるフォルダに保存してください。\nリンク先: /music/a.wav"},
    };
    for (const Row& row : rows) EXPECT_EQ(DescribeWaveWriteError(row.result), row.text) << row.result.error;
}

// Replacing and creating files for real in a temporary folder. Each row prepares the folder;
// afterwards everything in it must be as before, except the one file that was to be written,
// which holds the new bytes with the old file's permissions and group. So a lost old file, a
// left-over temporary file, a link turned into a file or a changed mode all show.

struct Entry {
    char type = '?';      // f file, d folder, l link
    std::string content;  // a file's bytes, a link's text
    mode_t mode = 0;
    gid_t group = 0;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.type << " mode " << std::oct << e.mode << std::dec << " group " << e.group << " "
        << (e.type == 'l' ? e.content : std::to_string(e.content.size()) + " bytes");
}

Tree Snapshot(const fs::path& folder) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(item.path().c_str(), &st), 0) << item.path();
        Entry e{'?', {}, st.st_mode & 07777, st.st_gid};
        if (S_ISLNK(st.st_mode)) {
            e.type = 'l';
            e.content = fs::read_symlink(item.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            e.type = 'd';
        } else if (S_ISREG(st.st_mode)) {
            e.type = 'f';
            const auto bytes = ReadAll(item.path());
            e.content.assign(bytes.begin(), bytes.end());
        }
        tree[item.path().lexically_relative(folder).string()] = e;
    }
    return tree;
}

const std::string kOld = "an older take, to be kept on any failure";

void Put(const fs::path& file, mode_t mode = 0644) {
    WriteAllBytes(file, std::vector<uint8_t>(kOld.begin(), kOld.end()));
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << std::strerror(errno);
}
void Link(const fs::path& link, const std::string& to) {
    fs::create_symlink(to, link);
}

// A group the file may be given that differs from the user's own; none for a user in one group.
std::optional<gid_t> SecondGroup() {
    if (::geteuid() == 0) return 4242;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid()) return groups[static_cast<std::size_t>(i)];
    return std::nullopt;
}

// Why a case cannot be checked by this user, or nullptr.
using SkipReason = const char* (*)();
const char* InOneGroup() {
    return SecondGroup() ? nullptr : "the user belongs to one group only, so no file can have another group";
}

// A user the permissions bind, for the cases root would pass whatever the code does.
struct Unprivileged {
    uid_t uid;
    gid_t gid;
};

Unprivileged Nobody() {
    const passwd* p = ::getpwnam("nobody");
    return p ? Unprivileged{p->pw_uid, p->pw_gid} : Unprivileged{65534, 65534};
}

// Hands the folder and all in it to the user, links included, keeping every mode.
void GiveTree(const fs::path& folder, const Unprivileged& user) {
    const auto give = [&](const fs::path& p) {
        EXPECT_EQ(::lchown(p.c_str(), user.uid, user.gid), 0) << p << ": " << std::strerror(errno);
    };
    give(folder);
    for (const auto& item : fs::recursive_directory_iterator(folder)) give(item.path());
}

// WriteWaveFile in a child that has dropped to the user (groups first, while it still may), the
// result sent back through a pipe. Nothing when the child did not report.
std::optional<WaveWriteResult> WriteAs(const Unprivileged& user, const fs::path& name, const GeneratorState& s,
                                       const WaveWriteOptions& options) {
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        int report[3] = {-1, 0, 0};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
            ::setresuid(user.uid, user.uid, user.uid) == 0) {
            const WaveWriteResult r = WriteWaveFile(name, s, options);
            report[0] = static_cast<int>(r.step);
            report[1] = r.error;
            report[2] = r.replacing ? 1 : 0;
            const std::string link = r.linkTarget.string();
            (void)!::write(ends[1], report, sizeof report);
            (void)!::write(ends[1], link.data(), link.size());
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    int report[3] = {-1, 0, 0};
    std::string link;
    bool complete = child > 0 && ::read(ends[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    char chunk[256];
    for (ssize_t n; complete && (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) link.append(chunk, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (!complete || report[0] < 0) return std::nullopt;
    WaveWriteResult r;
    r.step = static_cast<WaveWriteStep>(report[0]);
    r.error = report[1];
    r.replacing = report[2] != 0;
    r.linkTarget = link;
    return r;
}

struct ReplaceCase {
    const char* id;
    // Fills the folder and gives the name to save under, relative to it.
    std::function<std::string(const fs::path&)> prepare;
    bool asks;        // WaveNameExists: the window asks before writing
    int injected;     // errno that every write() reports; 0: real writes
    SkipReason skip;  // nullptr: every user can check it
    WaveWriteStep step;
    int error;
    const char* written;  // the file that gets the new bytes on success
    const char* link;     // where the name's links lead (folder-relative unless absolute)
    std::string message;
    bool unprivileged = false;  // saved by a user whom the permissions bind, under root too
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.id;
}

const std::string kLongName(300, 'a');

const ReplaceCase kReplaceCases[] = {
    {"NewFile", [](const fs::path&) { return "tone.wav"; }, false, 0, nullptr, WaveWriteStep::None, 0,
     "tone.wav", "", ""},
    {"ModeIsKept",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0600);
         return "tone.wav";
     },
     true, 0, nullptr, WaveWriteStep::None, 0, "tone.wav", "", ""},
    {"GroupIsKept",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0664);
         const gid_t group = SecondGroup().value_or(::getegid());
         EXPECT_EQ(::chown((d / "tone.wav").c_str(), static_cast<uid_t>(-1), group), 0)
             << std::strerror(errno);
         return "tone.wav";
     },
     true, 0, InOneGroup, WaveWriteStep::None, 0, "tone.wav", "", ""},
    {"LinkReplacesItsTargetAndStays",
     [](const fs::path& d) {
         fs::create_directory(d / "takes");
         Put(d / "takes" / "t.wav", 0640);
         Link(d / "link.wav", "takes/t.wav");
         return "link.wav";
     },
     true, 0, nullptr, WaveWriteStep::None, 0, "takes/t.wav", "takes/t.wav", ""},
    {"ChainOfLinks",
     [](const fs::path& d) {
         fs::create_directory(d / "takes");
         Put(d / "takes" / "t.wav", 0600);
         Link(d / "takes" / "last.wav", "t.wav");
         Link(d / "first.wav", (d / "takes" / "last.wav").string());
         return "first.wav";
     },
     true, 0, nullptr, WaveWriteStep::None, 0, "takes/t.wav", "takes/t.wav", ""},
    {"DanglingLinkCreatesItsTarget",
     [](const fs::path& d) {
         fs::create_directory(d / "takes");
         Link(d / "link.wav", "takes/new.wav");
         return "link.wav";
     },
     true, 0, nullptr, WaveWriteStep::None, 0, "takes/new.wav", "takes/new.wav", ""},
    {"DanglingLinkIntoAMissingFolder",
     [](const fs::path& d) {
         Link(d / "link.wav", "gone/new.wav");
         return "link.wav";
     },
     true, 0, nullptr, WaveWriteStep::CreateTemp, ENOENT, nullptr, "gone/new.wav",
     "リンク先のフォルダが見つかりません。リンクを直すか、別の名前で保存してください。"},
    {"LinksInACircle",
     [](const fs::path& d) {
         Link(d / "a.wav", "b.wav");
         Link(d / "b.wav", "a.wav");
         return "a.wav";
     },
     true, 0, nullptr, WaveWriteStep::Resolve, ELOOP, nullptr, "",
     "シンボリックリンクが多すぎるか、輪になっています。リンクを直すか、別の名前で保存してください。"},
    {"FolderNotWritable",
     [](const fs::path& d) {
         fs::create_directory(d / "locked");
         Put(d / "locked" / "tone.wav", 0666);
         EXPECT_EQ(::chmod((d / "locked").c_str(), 0555), 0);
         return "locked/tone.wav";
     },
     true, 0, nullptr, WaveWriteStep::CreateTemp, EACCES, nullptr, "",
     "このフォルダには書き込めないため、ファイルを安全に置き換えられません。ファイルは元のままです。"
     "書き込めるフォルダに保存してください。", true},
    {"FileIsReadOnly",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0444);
         return "tone.wav";
     },
     true, 0, nullptr, WaveWriteStep::Check, EACCES, nullptr, "",
     "このファイルは書き込みが禁止されています。別の名前で保存してください。", true},
    // Saved by root as well (no other user under a normal user): the permissions do not bind root,
    // but a file nobody may write is still the user's read-only file.
    {"FileIsReadOnlyToRootToo",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0444);
         return "tone.wav";
     },
     true, 0, nullptr, WaveWriteStep::Check, EACCES, nullptr, "",
     "このファイルは書き込みが禁止されています。別の名前で保存してください。"},
    // The new file's group is set before its mode: changing the group of a file clears its
    // set-user-ID bit, and its set-group-ID bit when the group may execute it.
    {"SetIdBitsAreKept",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0664);
         EXPECT_EQ(::chown((d / "tone.wav").c_str(), static_cast<uid_t>(-1), *SecondGroup()), 0)
             << std::strerror(errno);
         EXPECT_EQ(::chmod((d / "tone.wav").c_str(), 06775), 0) << std::strerror(errno);
         return "tone.wav";
     },
     true, 0, InOneGroup, WaveWriteStep::None, 0, "tone.wav", "", ""},
    {"NameTooLong", [](const fs::path&) { return kLongName + ".wav"; }, false, 0, nullptr,
     WaveWriteStep::Resolve, ENAMETOOLONG, nullptr, "",
     "ファイル名が長すぎます。短い名前を付けて保存し直してください。"},
    {"NameIsAFolder",
     [](const fs::path& d) {
         fs::create_directory(d / "tone.wav");
         Put(d / "tone.wav" / "inside.wav");
         return "tone.wav";
     },
     true, 0, nullptr, WaveWriteStep::Rename, EISDIR, nullptr, "",
     "同じ名前のフォルダがあります。別の名前で保存してください。"},
    {"FolderInThePathIsAFile",
     [](const fs::path& d) {
         Put(d / "notes.txt");
         return "notes.txt/tone.wav";
     },
     false, 0, nullptr, WaveWriteStep::Resolve, ENOTDIR, nullptr, "",
     "保存先のパスの途中に、フォルダではなくファイルがあります。保存先のフォルダを選び直してください。"},
    // Failures no test can cause for real, reported by write() while replacing a file.
    {"ReadOnlyFileSystem",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0600);
         return "tone.wav";
     },
     true, EROFS, nullptr, WaveWriteStep::Write, EROFS, nullptr, "",
     "読み取り専用の場所です。ホームフォルダなど、書き込める場所に保存してください。"},
    {"QuotaExceeded",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0600);
         return "tone.wav";
     },
     true, EDQUOT, nullptr, WaveWriteStep::Write, EDQUOT, nullptr, "",
     "ディスクの使用量が割り当ての上限に達しました。不要なファイルを消すか、管理者に相談してください。"},
    {"DiskFullThroughALink",
     [](const fs::path& d) {
         fs::create_directory(d / "takes");
         Put(d / "takes" / "t.wav", 0600);
         Link(d / "link.wav", "takes/t.wav");
         return "link.wav";
     },
     true, ENOSPC, nullptr, WaveWriteStep::Write, ENOSPC, nullptr, "takes/t.wav",
     "ディスクの空きが足りません。不要なファイルを消すか、別のディスクに保存してください。"},
    {"UnknownError",
     [](const fs::path& d) {
         Put(d / "tone.wav", 0600);
         return "tone.wav";
     },
     true, EBADMSG, nullptr, WaveWriteStep::Write, EBADMSG, nullptr, "",
     "書き込みに失敗しました（" + std::string(std::strerror(EBADMSG)) + "、エラー番号 " +
         std::to_string(EBADMSG) + "）。もう一度保存するか、別の場所に保存してください。"},
};

class WaveReplace : public WaveWrite, public ::testing::WithParamInterface<ReplaceCase> {
protected:
    void SetUp() override {
        WaveWrite::SetUp();
        savedUmask = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedUmask);
        // A folder made unwritable would keep remove_all from emptying it.
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.symlink_status().type() == fs::file_type::directory)
                fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add);
        WaveWrite::TearDown();
    }
    mode_t savedUmask = 0;
};

TEST_P(WaveReplace, LosesNothingAndSaysWhy) {
    const ReplaceCase& c = GetParam();
    if (const char* reason = c.skip ? c.skip() : nullptr) GTEST_SKIP() << reason;
    const fs::path name = folder / c.prepare(folder);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::optional<Unprivileged> user;
    if (c.unprivileged && ::geteuid() == 0) {
        user = Nobody();
        for (fs::path up = folder.parent_path(); up != up.parent_path(); up = up.parent_path()) {
            struct stat st {};
            ASSERT_TRUE(::stat(up.c_str(), &st) == 0 && (st.st_mode & S_IXOTH))
                << up << " is closed to other users, so uid " << user->uid
                << " cannot save below it; point TEST_TMPDIR at a folder anyone may enter";
        }
        GiveTree(folder, *user);
    }
    EXPECT_EQ(WaveNameExists(name), c.asks);
    const Tree before = Snapshot(folder);
    if (c.injected != 0) {
        options.write = [error = c.injected](int, const void*, size_t) -> ssize_t {
            return errno = error, -1;
        };
    }

    WaveWriteResult r;
    if (user) {
        const std::optional<WaveWriteResult> asUser = WriteAs(*user, name, s, options);
        ASSERT_TRUE(asUser) << "the save as uid " << user->uid << " did not report back";
        r = *asUser;
    } else {
        r = WriteWaveFile(name, s, options);
    }

    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.error, c.error);
    const fs::path link = *c.link ? folder / c.link : fs::path();
    EXPECT_EQ(r.linkTarget.lexically_normal(), link.lexically_normal());
    EXPECT_EQ(DescribeWaveWriteError(r),
              c.message + (r.ok() || link.empty() ? "" : "\nリンク先: " + r.linkTarget.string()));

    Tree expected = before;
    if (c.written) {
        const auto it = before.find(c.written);
        const fs::path parent = (folder / c.written).parent_path();
        struct stat dir {};
        ASSERT_EQ(::stat(parent.c_str(), &dir), 0);
        // A new file: the umask's permissions and the group a new file gets in that folder.
        const gid_t own = user ? user->gid : ::getegid();
        Entry made{'f', {}, 0644, (dir.st_mode & S_ISGID) ? dir.st_gid : own};
        Entry& e = expected[c.written] = it != before.end() ? it->second : made;
        const auto bytes = BuildWaveFile(s, kDay);
        e.content.assign(bytes.begin(), bytes.end());
    }
    const Tree after = Snapshot(folder);
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveReplace, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) {
                             return std::string(info.param.id);
                         });

TEST_F(WaveWrite, FolderIsSyncedAfterTheRename) {
    fs::create_directory(folder / "takes");
    Put(folder / "takes" / "t.wav");
    Link(target, "takes/t.wav");
    struct Sync {
        bool folder;
        ino_t inode;
        std::vector<uint8_t> fileThen;  // what the saved file held at that moment
    };
    std::vector<Sync> syncs;
    options.fsync = [&](int fd) {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        syncs.push_back({S_ISDIR(st.st_mode), st.st_ino, ReadAll(folder / "takes" / "t.wav")});
        return ::fsync(fd);
    };

    ASSERT_TRUE(WriteWaveFile(target, s, options).ok());

    struct stat takes {};
    ASSERT_EQ(::stat((folder / "takes").c_str(), &takes), 0);
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].folder);  // the temporary file, before it takes the name
    EXPECT_EQ(syncs[0].fileThen, std::vector<uint8_t>(kOld.begin(), kOld.end()));
    EXPECT_TRUE(syncs[1].folder);  // the folder of the file the link leads to, once renamed
    EXPECT_EQ(syncs[1].inode, takes.st_ino);
    EXPECT_EQ(syncs[1].fileThen, BuildWaveFile(s, kDay));
}

// The file's sync comes before the rename: a failure there (a late write error, a quota reached
// when the blocks are allocated) must keep the old take. The folder's sync comes after the
// rename: the new file is in place, and what the sync reports decides whether the save is called
// done. A file system that cannot sync folders is no failure.
TEST_F(WaveWrite, SyncFailuresAreReported) {
    const struct {
        const char* what;
        bool folder;              // whose fsync fails: the folder's, or the new file's
        std::vector<int> errors;  // what that fsync reports at each call; 0: syncs
        WaveWriteStep step;
        int error;
    } rows[] = {
        {"file: I/O error", false, {EIO}, WaveWriteStep::Sync, EIO},
        {"file: quota", false, {EDQUOT}, WaveWriteStep::Sync, EDQUOT},
        {"file: interrupted, then synced", false, {EINTR, 0}, WaveWriteStep::None, 0},
        {"folder: I/O error", true, {EIO}, WaveWriteStep::SyncFolder, EIO},
        {"folder: disk full", true, {ENOSPC}, WaveWriteStep::SyncFolder, ENOSPC},
        {"folder: interrupted, then synced", true, {EINTR, EINTR, 0}, WaveWriteStep::None, 0},
        {"folder: interrupted, then an I/O error", true, {EINTR, EIO}, WaveWriteStep::SyncFolder, EIO},
        {"folder cannot be synced (EINVAL)", true, {EINVAL}, WaveWriteStep::None, 0},
        {"folder cannot be synced (ENOTSUP)", true, {ENOTSUP}, WaveWriteStep::None, 0},
    };
    const std::vector<uint8_t> old(kOld.begin(), kOld.end());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Put(target);
        std::size_t calls = 0;
        options.fsync = [&](int fd) {
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            if (S_ISDIR(st.st_mode) != row.folder) return ::fsync(fd);
            const int error = row.errors[std::min(calls++, row.errors.size() - 1)];
            if (error == 0) return ::fsync(fd);
            errno = error;
            return -1;
        };

        const WaveWriteResult r = WriteWaveFile(target, s, options);

        EXPECT_EQ(r.step, row.step);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(calls, row.errors.size());
        EXPECT_EQ(DescribeWaveWriteError(r).empty(), row.step == WaveWriteStep::None);
        EXPECT_EQ(ReadAll(target), row.step == WaveWriteStep::Sync ? old : BuildWaveFile(s, kDay));
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"tone.wav"});
    }
}

}  // namespace
}  // namespace quarnel
