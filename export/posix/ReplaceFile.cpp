#include "export/posix/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "export/WriteReasons.h"

namespace quarnel {

namespace {

// Where a user can always write, as the reasons name it.
constexpr const char* kWritablePlace = "ホームフォルダ";

std::filesystem::path TemporaryName(const std::filesystem::path& folder) {
    static std::atomic<unsigned long> counter{0};
    return folder / (".quarnel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".wav.tmp");
}

// Every byte or the errno of the failure. Zero progress would loop for ever, so it counts as EIO.
int WriteAll(int fd, std::span<const uint8_t> bytes, const WaveWriteOptions& options) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const void* from = bytes.data() + done;
        const std::size_t left = bytes.size() - done;
        const ssize_t n = options.write ? options.write(fd, from, left) : ::write(fd, from, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Where a name leads, following symbolic links as open() would. Stops at the first name that
// is no link or does not exist (a dangling link, or a new file).
struct Destination {
    std::filesystem::path file;
    bool link = false;
    bool exists = false;
    struct stat st {};
};

constexpr int kMaxLinks = 40;  // as the kernel allows

int Resolve(const std::filesystem::path& name, Destination& to) {
    to.file = name;
    for (int hops = 0;; ++hops) {
        if (::lstat(to.file.c_str(), &to.st) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(to.st.st_mode)) {
            to.exists = true;
            return 0;
        }
        if (hops == kMaxLinks) return ELOOP;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(to.file, error);
        if (error) return error.value();
        // A relative link is relative to the folder that holds it.
        to.file = next.is_absolute() ? next : to.file.parent_path() / next;
        to.link = true;
    }
}

// The system's own text and the number, for errors without a message of ours.
std::string SystemText(int error) {
    char buffer[256];
    return std::string(::strerror_r(error, buffer, sizeof buffer)) + "、エラー番号 " + std::to_string(error);
}

std::string Reason(const WaveWriteResult& r) {
    if (r.step == WaveWriteStep::SyncFolder) {
        return "ファイルは書きましたが、ディスクに書き込めたかを確かめられませんでした（" +
               SystemText(r.error) + "）。ディスクを確かめて、もう一度保存してください。";
    }
    switch (r.error) {
        case ENOENT:
            if (!r.linkTarget.empty()) {
                return "リンク先のフォルダが見つかりません。リンクを直すか、別の名前で保存してください。";
            }
            return reasons::kFolderMissing;
        case ENOTDIR:
            return "保存先のパスの途中に、フォルダではなくファイルがあります。"
                   "保存先のフォルダを選び直してください。";
        case ENAMETOOLONG:
            return reasons::kNameTooLong;
        case ELOOP:
            return "シンボリックリンクが多すぎるか、輪になっています。"
                   "リンクを直すか、別の名前で保存してください。";
        case EACCES:
        case EPERM:
            switch (r.step) {
                case WaveWriteStep::Check:
                    return reasons::kFileReadOnly;
                case WaveWriteStep::CreateTemp:
                    if (r.replacing) {
                        return reasons::kNoSafeReplace;
                    }
                    return reasons::FolderNotWritable(kWritablePlace);
                case WaveWriteStep::Rename:
                    return "このファイルを置き換える権限がありません。別の名前で保存してください。";
                default:
                    return reasons::kNoPermission;
            }
        case ENOSPC:
            return reasons::kDiskFull;
        case EDQUOT:
            return "ディスクの使用量が割り当ての上限に達しました。"
                   "不要なファイルを消すか、管理者に相談してください。";
        case EROFS:
            return reasons::ReadOnlyPlace(kWritablePlace);
        case EISDIR:
            return reasons::kFolderOfThatName;
        default:
            return reasons::WriteFailed(SystemText(r.error));
    }
}

}  // namespace

WaveWriteResult ReplaceFile(const std::filesystem::path& name, std::span<const uint8_t> bytes,
                            const WaveWriteOptions& options) {
    const auto sync = [&](int fd) { return options.fsync ? options.fsync(fd) : ::fsync(fd); };

    WaveWriteResult result;
    const auto stop = [&](WaveWriteStep step, int error) {
        result.step = step;
        result.error = error;
        return result;
    };

    Destination to;
    if (const int error = Resolve(name, to); error != 0) return stop(WaveWriteStep::Resolve, error);
    result.replacing = to.exists;
    if (to.link) result.linkTarget = to.file;
    const bool regular = to.exists && S_ISREG(to.st.st_mode);

    // rename() only needs the folder to be writable, so without this a file the user has made
    // read-only would be replaced all the same. A file nobody may write stays read-only to root
    // too, whom the permissions do not bind: the mark is the user's, as Windows' read-only is.
    if (regular && (to.st.st_mode & 0222) == 0) return stop(WaveWriteStep::Check, EACCES);
    if (regular && ::faccessat(AT_FDCWD, to.file.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        return stop(WaveWriteStep::Check, errno);
    }

    // Same folder as the file, so that rename() replaces it in one step. O_EXCL never reuses
    // somebody else's file; 0666 lets the umask decide the permissions, as for any new file.
    const std::filesystem::path folder = to.file.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = TemporaryName(folder);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EINTR && (errno != EEXIST || attempt >= 100)) {
            return stop(WaveWriteStep::CreateTemp, errno);
        }
    }

    // Removing the temporary file is all that can be done after a failure; its own error would
    // hide the one that matters.
    const auto fail = [&](WaveWriteStep step, int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return stop(step, error);
    };

    if (regular) {
        struct stat now {};
        if (::fstat(fd, &now) != 0) return fail(WaveWriteStep::KeepAttributes, errno);
        // The group first: changing it may clear set-group-ID bits that the mode then restores.
        // A group the user is not in cannot be given (EPERM); the file then gets the user's own.
        if (now.st_gid != to.st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), to.st.st_gid) != 0 &&
            errno != EPERM) {
            return fail(WaveWriteStep::KeepAttributes, errno);
        }
        // Only when it differs: file systems without permissions (FAT) refuse any change.
        const mode_t mode = to.st.st_mode & 07777;
        if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
            return fail(WaveWriteStep::KeepAttributes, errno);
        }
    }

    if (const int error = WriteAll(fd, bytes, options); error != 0) return fail(WaveWriteStep::Write, error);
    while (sync(fd) != 0) {
        if (errno != EINTR) return fail(WaveWriteStep::Sync, errno);
    }
    // The descriptor is gone even when close() reports an error, so it is not closed again.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(WaveWriteStep::Close, errno);
    if (::rename(temp.c_str(), to.file.c_str()) != 0) return fail(WaveWriteStep::Rename, errno);

    // The new name lives in the folder; until the folder is on the disk, a power cut can still
    // bring back the old file or none. A folder that cannot be opened (write and search
    // permission only) or a file system that cannot sync folders leaves nothing more to do.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        int synced = 0;
        while ((synced = sync(dir)) != 0 && errno == EINTR) {
        }
        const int error = synced != 0 ? errno : 0;
        ::close(dir);
        if (error != 0 && error != EINVAL && error != ENOTSUP) return stop(WaveWriteStep::SyncFolder, error);
    }
    return result;
}

WaveWriteResult WriteWaveFile(const std::filesystem::path& name, const GeneratorState& state,
                              const WaveWriteOptions& options) {
    const std::vector<uint8_t> bytes = BuildWaveFile(state, options.today ? options.today() : LocalToday());
    return ReplaceFile(name, bytes, options);
}

std::string DescribeWaveWriteError(const WaveWriteResult& result) {
    if (result.ok()) return {};
    std::string text = Reason(result);
    if (!result.linkTarget.empty()) text += "\nリンク先: " + result.linkTarget.string();
    return text;
}

bool WaveNameExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quarnel
