#include "export/WaveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <string_view>

namespace quarnel {

namespace {

constexpr std::size_t kDataSamples = kWaveDataBytes / sizeof(int16_t);
constexpr std::size_t kFmtBytes = 16;  // plain PCM: the format record without its extra-size field
constexpr std::string_view kSoftware{"TANDRIX'Quarnel Wave\0", 21};
constexpr std::size_t kDateBytes = 11;  // yyyy-mm-dd and a NUL

// Sub-chunk of LIST/INFO: id, size, text, and a pad byte after an odd size.
constexpr std::size_t InfoBytes(std::size_t text) {
    return 8 + text + (text & 1);
}
constexpr std::size_t kListBytes = 4 + InfoBytes(kDateBytes) + InfoBytes(kSoftware.size());
constexpr std::size_t kRiffBytes = 4 + (8 + kFmtBytes) + (8 + kWaveDataBytes) + (8 + kListBytes);
static_assert(kListBytes == 54 && 8 + kRiffBytes == kWaveFileBytes);

void PutBytes(std::vector<uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutLe32(std::vector<uint8_t>& out, std::size_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutInfoText(std::vector<uint8_t>& out, std::string_view id, std::string_view text) {
    PutBytes(out, id);
    PutLe32(out, text.size());
    PutBytes(out, text);
    if (text.size() & 1) out.push_back(0);
}

// Clamped, so that the field keeps its width whatever the clock says.
void PutDigits(std::string& out, int value, int width) {
    int scale = 1;
    for (int i = 1; i < width; ++i) scale *= 10;
    value = std::clamp(value, 0, scale * 10 - 1);
    for (; scale > 0; scale /= 10) out.push_back(static_cast<char>('0' + value / scale % 10));
}

std::string DateText(const CivilDate& d) {
    std::string text;
    PutDigits(text, d.year, 4);
    text.push_back('-');
    PutDigits(text, d.month, 2);
    text.push_back('-');
    PutDigits(text, d.day, 2);
    text.push_back('\0');
    return text;
}

std::filesystem::path TemporaryName(const std::filesystem::path& folder) {
    static std::atomic<unsigned long> counter{0};
    return folder / (".quarnel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".wav.tmp");
}

// Every byte or the errno of the failure. Zero progress would loop for ever, so it counts as EIO.
int WriteAll(int fd, const std::vector<uint8_t>& bytes, const WaveWriteOptions& options) {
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

}  // namespace

CivilDate LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return CivilDate{};
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::vector<uint8_t> BuildWaveFile(const GeneratorState& state, const CivilDate& created) {
    std::vector<uint8_t> out;
    out.reserve(kWaveFileBytes);

    PutBytes(out, "RIFF");
    PutLe32(out, kRiffBytes);
    PutBytes(out, "WAVE");

    PutBytes(out, "fmt ");
    PutLe32(out, kFmtBytes);
    const auto format = SerializePcmFormat(state.format);
    out.insert(out.end(), format.begin(), format.begin() + kFmtBytes);

    PutBytes(out, "data");
    PutLe32(out, kWaveDataBytes);
    const std::size_t at = out.size();
    out.resize(at + kWaveDataBytes, 0);  // silence where buffer A is short
    uint8_t* data = out.data() + at;
    const std::size_t stored = std::min(state.bufferA.size(), kDataSamples);
    for (std::size_t i = 0; i < stored; ++i) {
        const auto v = static_cast<uint16_t>(state.bufferA[i]);
        data[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }

    PutBytes(out, "LIST");
    PutLe32(out, kListBytes);
    PutBytes(out, "INFO");
    PutInfoText(out, "ICRD", DateText(created));
    PutInfoText(out, "ISFT", kSoftware);
    return out;
}

WaveWriteResult WriteWaveFile(const std::filesystem::path& name, const GeneratorState& state,
                              const WaveWriteOptions& options) {
    const std::vector<uint8_t> bytes = BuildWaveFile(state, options.today ? options.today() : LocalToday());

    // Same folder as the target, so that rename() replaces it in one step. O_EXCL never reuses
    // somebody else's file; 0666 lets the umask decide the permissions, as for any new file.
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = TemporaryName(name.parent_path());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EINTR && (errno != EEXIST || attempt >= 100)) {
            return {WaveWriteStep::CreateTemp, errno};
        }
    }

    // Removing the temporary file is all that can be done after a failure; its own error would
    // hide the one that matters.
    const auto fail = [&](WaveWriteStep step, int error) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return WaveWriteResult{step, error};
    };

    if (const int error = WriteAll(fd, bytes, options); error != 0) return fail(WaveWriteStep::Write, error);
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return fail(WaveWriteStep::Sync, errno);
    }
    // The descriptor is gone even when close() reports an error, so it is not closed again.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(WaveWriteStep::Close, errno);
    if (::rename(temp.c_str(), name.c_str()) != 0) return fail(WaveWriteStep::Rename, errno);
    return {};
}

std::string DescribeWaveWriteError(const WaveWriteResult& result) {
    if (result.ok()) return {};
    switch (result.error) {
        case ENOENT:
        case ENOTDIR:
            return "フォルダが見つかりません";
        case EACCES:
        case EPERM:
            return "書き込みの権限がありません";
        case ENOSPC:
        case EDQUOT:
            return "ディスクの空きが足りません";
        case EROFS:
            return "読み取り専用の場所です";
        case EISDIR:
            return "同じ名前のフォルダがあります";
        default:
            return "書き込みに失敗しました（エラー番号 " + std::to_string(result.error) + "）";
    }
}

}  // namespace quarnel
