#include "export/win32/WinFile.h"

#include <algorithm>

#include "export/WriteReasons.h"
#include "export/win32/WinFileCalls.h"

namespace quarnel {

namespace {

// Where a user can always write, as the reasons name it.
constexpr const char* kWritablePlace = "ドキュメント";

// The folder part of a name, its final separator included; empty for a bare name.
std::wstring FolderOf(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring{} : name.substr(0, slash + 1);
}

WinWriteResult Failed(WinWriteStep step, bool replacing) {
    return WinWriteResult{step, ::GetLastError(), replacing};
}

// The system's own text in the user's language, and the number.
std::string SystemText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : std::wstring{};
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    std::string out = Narrow(message);
    if (!out.empty()) out += "、";
    return out + "エラー番号 " + std::to_string(error);
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

CivilDate LocalToday() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return CivilDate{now.wYear, now.wMonth, now.wDay};
}

bool WaveNameExistsWin32(const std::wstring& name) {
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

WinWriteResult ReplaceFileWin32(const std::wstring& name, std::span<const uint8_t> bytes) {
    return ReplaceFileWin32(name, bytes, WinFileCalls{});
}

WinWriteResult ReplaceFileWin32(const std::wstring& name, std::span<const uint8_t> bytes,
                                const WinFileCalls& os) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
    if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_DIRECTORY);
        return Failed(WinWriteStep::Check, true);
    }
    if (replacing && (attributes & FILE_ATTRIBUTE_READONLY)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return Failed(WinWriteStep::Check, true);
    }

    // A name of our own that no other save uses: the process and a try count, made with
    // CREATE_NEW so that an existing file is never taken over.
    const std::wstring base = FolderOf(name) + L".quarnel-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = base + std::to_wstring(attempt) + L".wav.tmp";
        file = os.createFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return Failed(WinWriteStep::CreateTemp, replacing);

    const auto discard = [&](WinWriteStep step, bool open) {
        const WinWriteResult result = Failed(step, replacing);
        if (open) os.closeHandle(file);
        os.deleteFile(temp.c_str());
        return result;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!os.writeFile(file, bytes.data() + done, chunk, &written, nullptr))
            return discard(WinWriteStep::Write, true);
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return discard(WinWriteStep::Write, true);
        }
        done += written;
    }
    if (!os.flushFileBuffers(file)) return discard(WinWriteStep::Flush, true);
    if (!os.closeHandle(file)) return discard(WinWriteStep::Close, false);
    // The new file is shown like any other once it has its name.
    os.setFileAttributes(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!os.moveFileEx(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(WinWriteStep::Rename, false);
    return {};
}

std::string DescribeWinWriteError(const WinWriteResult& r) {
    if (r.ok()) return {};
    switch (r.error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return reasons::kFolderMissing;
        case ERROR_FILENAME_EXCED_RANGE:
            return reasons::kNameTooLong;
        case ERROR_INVALID_NAME:
            return "ファイル名に使えない文字があります。別の名前を付けて保存し直してください。";
        case ERROR_DIRECTORY:
            return reasons::kFolderOfThatName;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            switch (r.step) {
                case WinWriteStep::Check:
                    return reasons::kFileReadOnly;
                case WinWriteStep::CreateTemp:
                    if (r.replacing) {
                        return reasons::kNoSafeReplace;
                    }
                    return reasons::FolderNotWritable(kWritablePlace);
                case WinWriteStep::Rename:
                    return "このファイルは使用中か、置き換える権限がありません。"
                           "ファイルを閉じるか、別の名前で保存してください。";
                default:
                    return reasons::kNoPermission;
            }
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return reasons::kDiskFull;
        case ERROR_WRITE_PROTECT:
            return reasons::ReadOnlyPlace(kWritablePlace);
        default:
            return reasons::WriteFailed(SystemText(r.error));
    }
}

}  // namespace quarnel
