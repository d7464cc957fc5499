#pragma once

// windows.h comes first: the other headers need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <span>
#include <string>

#include "export/win32/WinFile.h"

namespace quarnel {

// The system calls the replace makes on its temporary file, the system's own unless a test puts
// one that fails in their place: a full disk or a refused move cannot be made to order.
struct WinFileCalls {
    decltype(&::CreateFileW) createFile = &::CreateFileW;
    decltype(&::WriteFile) writeFile = &::WriteFile;
    decltype(&::FlushFileBuffers) flushFileBuffers = &::FlushFileBuffers;
    decltype(&::CloseHandle) closeHandle = &::CloseHandle;
    decltype(&::SetFileAttributesW) setFileAttributes = &::SetFileAttributesW;
    decltype(&::MoveFileExW) moveFileEx = &::MoveFileExW;
    decltype(&::DeleteFileW) deleteFile = &::DeleteFileW;
};

// ReplaceFileWin32 through those calls.
WinWriteResult ReplaceFileWin32(const std::wstring& name, std::span<const uint8_t> bytes,
                                const WinFileCalls& os);

}  // namespace quarnel
