// win_units: what a real disk or sound server cannot be made to show on demand, through the
// libraries' seams (export/win32/WinFileCalls.h, playback/waveout/WaveOutCalls.h):
//   - the replace when a write, flush, close or move fails: the target as it was, and no hidden
//     temporary file beside it or in the current folder; the temporary file made beside the target;
//   - the waveOut output over a device of its own: a short stall that does not end a play, a long
//     one that does, and an open that answers too late (refused, and the device it opens closed).
// Prints one line per failed check and exits 1 if there was one.
// windows.h comes first: the other system headers need its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "export/win32/WinFileCalls.h"
#include "playback/waveout/WaveOutCalls.h"
#include "playback/waveout/WaveOutOutput.h"

using namespace quarnel;

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
}

// Runs the message loop until `ready` or `ms` have passed; whether it became ready.
template <typename F>
bool PumpUntil(F ready, DWORD ms) {
    const ULONGLONG until = ::GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (ready()) return true;
        if (::GetTickCount64() > until) return false;
        ::Sleep(5);
    }
}

// ---- The replace ----

std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

// Every file in the folder, hidden ones too.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return out;
}

std::string Contents(const std::wstring& name) {
    std::ifstream in(name.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::wstring& name, const std::string& bytes) {
    std::ofstream(name.c_str(), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring madeTemp;  // the last file the replace made

HANDLE WINAPI CreateRecorded(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE from) {
    madeTemp = name;
    return ::CreateFileW(name, access, share, security, disposition, flags, from);
}

struct FileFault {
    const char* what;
    WinWriteStep step;  // where the replace must say it failed
    void (*arm)(WinFileCalls&);
};

const FileFault kFileFaults[] = {
    {"a write that fails", WinWriteStep::Write,
     [](WinFileCalls& c) {
         c.writeFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) -> BOOL {
             if (written) *written = 0;
             ::SetLastError(ERROR_DISK_FULL);
             return FALSE;
         };
     }},
    {"a write that takes nothing", WinWriteStep::Write,
     [](WinFileCalls& c) {
         c.writeFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) -> BOOL {
             if (written) *written = 0;
             return TRUE;
         };
     }},
    {"a flush that fails", WinWriteStep::Flush,
     [](WinFileCalls& c) {
         c.flushFileBuffers = [](HANDLE) -> BOOL {
             ::SetLastError(ERROR_WRITE_FAULT);
             return FALSE;
         };
     }},
    {"a close that fails", WinWriteStep::Close,
     [](WinFileCalls& c) {
         c.closeHandle = [](HANDLE h) -> BOOL {
             ::CloseHandle(h);
             ::SetLastError(ERROR_WRITE_FAULT);
             return FALSE;
         };
     }},
    {"a move that fails", WinWriteStep::Rename,
     [](WinFileCalls& c) {
         c.moveFileEx = [](LPCWSTR, LPCWSTR, DWORD) -> BOOL {
             ::SetLastError(ERROR_ACCESS_DENIED);
             return FALSE;
         };
     }},
    {"nothing failing", WinWriteStep::None, [](WinFileCalls&) {}},
};

void CheckReplace(const std::wstring& root) {
    // The current folder is another than the target's: a temporary file made there would show.
    const std::wstring here = root + L"\\current", folder = root + L"\\save";
    ::CreateDirectoryW(here.c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::SetCurrentDirectoryW(here.c_str());
    const std::vector<uint8_t> bytes(100000, 0x5a);
    const std::string written(bytes.begin(), bytes.end());
    for (const FileFault& fault : kFileFaults) {
        for (const bool replacing : {false, true}) {
            const std::string what =
                std::string(fault.what) + (replacing ? ", replacing a file" : ", a new file");
            const std::wstring target = folder + L"\\tone.wav";
            ::DeleteFileW(target.c_str());
            if (replacing) Put(target, "old\n");
            WinFileCalls calls;
            calls.createFile = CreateRecorded;
            fault.arm(calls);
            madeTemp.clear();
            const WinWriteResult r = ReplaceFileWin32(target, bytes, calls);
            Check(r.step == fault.step, what + ": the replace says step " +
                                            std::to_string(static_cast<int>(r.step)) + ", not " +
                                            std::to_string(static_cast<int>(fault.step)));
            Check(r.ok() == DescribeWinWriteError(r).empty(), what + ": the reason given");
            Check(FolderOf(madeTemp) == folder,
                  what + ": the temporary file was made in " + Narrow(FolderOf(madeTemp)));
            const std::string now = Contents(target);
            const std::string want = r.ok() ? written : replacing ? "old\n" : "";
            Check(now == want, what + ": the target holds " + std::to_string(now.size()) + " bytes");
            const auto left = FilesIn(folder);
            const bool targetThere = r.ok() || replacing;
            Check(left.size() == (targetThere ? 1u : 0u),
                  what + ": the folder holds " + std::to_string(left.size()) + " files" +
                      (left.empty() ? "" : ", the first " + Narrow(left.front())));
            Check(FilesIn(here).empty(), what + ": the current folder holds a file");
            if (r.ok()) {
                const DWORD attributes = ::GetFileAttributesW(target.c_str());
                Check(!(attributes & FILE_ATTRIBUTE_HIDDEN), what + ": the saved file is hidden");
            }
        }
    }
    const std::wstring target = folder + L"\\tone.wav";
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(target.c_str());
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    ::SetCurrentDirectoryW(temp);
    ::RemoveDirectoryW(here.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// ---- waveOut over a device of our own ----

struct Device {
    std::mutex lock;
    std::map<HWAVEOUT, HWND> windows;  // each open device's notice window
    std::map<HWAVEOUT, std::vector<WAVEHDR*>> queued;
    std::vector<HWAVEOUT> closed;
    std::atomic<bool> announce{true};  // the open notice comes, as from a device that starts
    HANDLE gate = nullptr;             // set: an open waits for it, 5 s at most
    std::atomic<bool> openReturned{false};
    std::atomic<bool> refuseWrites{false};  // every write refused, as by a device gone
    std::atomic<DWORD> closeTakesMs{0};     // a close that hangs this long, and sends no notice
    std::atomic<DWORD> resetTakesMs{0};     // a reset likewise
    std::atomic<DWORD> position{0};
    std::atomic<ULONGLONG> clock{0};
    std::atomic<int> positionReads{0};
    std::atomic<intptr_t> next{1};
};
Device device;

MMRESULT WINAPI FakeOpen(LPHWAVEOUT out, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD) {
    if (device.gate) ::WaitForSingleObject(device.gate, 5000);
    const auto wave = reinterpret_cast<HWAVEOUT>(device.next++);
    *out = wave;
    {
        std::lock_guard<std::mutex> hold(device.lock);
        device.windows[wave] = reinterpret_cast<HWND>(callback);
    }
    if (device.announce) ::PostMessageW(reinterpret_cast<HWND>(callback), MM_WOM_OPEN, 0, 0);
    device.openReturned = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakePrepare(HWAVEOUT, LPWAVEHDR h, UINT) {
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeUnprepare(HWAVEOUT, LPWAVEHDR h, UINT) {
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeWrite(HWAVEOUT wave, LPWAVEHDR h, UINT) {
    if (device.refuseWrites) return MMSYSERR_ERROR;
    std::lock_guard<std::mutex> hold(device.lock);
    device.queued[wave].push_back(h);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeReset(HWAVEOUT wave) {
    if (const DWORD ms = device.resetTakesMs) {
        ::Sleep(ms);
        return MMSYSERR_NOERROR;
    }
    std::lock_guard<std::mutex> hold(device.lock);
    for (WAVEHDR* h : device.queued[wave])
        ::PostMessageW(device.windows[wave], MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(h));
    device.queued[wave].clear();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeClose(HWAVEOUT wave) {
    if (const DWORD ms = device.closeTakesMs) {
        ::Sleep(ms);
        return MMSYSERR_NOERROR;
    }
    std::lock_guard<std::mutex> hold(device.lock);
    device.closed.push_back(wave);
    ::PostMessageW(device.windows[wave], MM_WOM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakePosition(HWAVEOUT, LPMMTIME time, UINT) {
    time->wType = TIME_BYTES;
    time->u.cb = device.position;
    ++device.positionReads;
    return MMSYSERR_NOERROR;
}

ULONGLONG WINAPI FakeNow() {
    return device.clock;
}

WaveOutCalls FakeCalls() {
    WaveOutCalls c;
    c.open = FakeOpen;
    c.prepareHeader = FakePrepare;
    c.unprepareHeader = FakeUnprepare;
    c.write = FakeWrite;
    c.reset = FakeReset;
    c.close = FakeClose;
    c.getPosition = FakePosition;
    c.now = FakeNow;
    return c;
}

std::size_t ClosedCount() {
    std::lock_guard<std::mutex> hold(device.lock);
    return device.closed.size();
}

// The watch reads the position at this time: waits for its next reading.
void Watched(ULONGLONG at, DWORD position) {
    device.clock = at;
    device.position = position;
    const int before = device.positionReads;
    PumpUntil([&] { return device.positionReads > before; }, 3000);
}

const PcmFormat kFormat{1, 2, 44100, 176400, 4, 16, 0};

struct Notices {
    std::vector<DeviceNotification> seen;
    int Count(DeviceEvent e) const {
        int n = 0;
        for (const auto& s : seen) n += s.event == e;
        return n;
    }
};

void CheckStall() {
    Notices notices;
    WaveOutOutput out([&](const DeviceNotification& n) { notices.seen.push_back(n); }, FakeCalls());
    device.clock = 10000;
    device.position = 0;
    DeviceHandle handle = 0;
    Check(out.Open(kFormat, &handle) == kOutputOk, "the fake device does not open");
    std::vector<int16_t> samples(2000);
    BufferHeader a{samples.data(), 4000}, b{samples.data(), 4000};
    out.Write(handle, &a);
    out.Write(handle, &b);
    // Moving, then standing still for less than kStallMs: the play goes on.
    const ULONGLONG t = 10000;
    Watched(t + 100, 400);
    Watched(t + 200, 800);
    Watched(t + 300, 800);
    Watched(t + 200 + WaveOutOutput::kStallMs - 100, 800);
    Check(notices.Count(DeviceEvent::Lost) == 0,
          "a device that stood still for less than kStallMs after moving was told lost");
    // Still for kStallMs: lost, once.
    Watched(t + 200 + WaveOutOutput::kStallMs, 800);
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Lost) > 0; }, 2000),
          "a device that stood still for kStallMs was not told lost");
    Watched(t + 200 + 3 * WaveOutOutput::kStallMs, 800);
    Check(notices.Count(DeviceEvent::Lost) == 1, "a device that stood still for kStallMs was told lost " +
                                                     std::to_string(notices.Count(DeviceEvent::Lost)) +
                                                     " times, not once");
    out.Close(handle);
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Close) == 1; }, 3000),
          "the lost device's close notice");
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Done) >= 2; }, 3000),
          "the lost device's buffers back");
}

// A device that refuses a buffer, or does not close or reset in time, still lets the play end:
// a lost notice for the refusal and the reset, the buffers back, the close notice from the output.
void CheckUnanswered() {
    Notices notices;
    WaveOutOutput out([&](const DeviceNotification& n) { notices.seen.push_back(n); }, FakeCalls());
    std::vector<int16_t> samples(2000);
    BufferHeader a{samples.data(), 4000}, b{samples.data(), 4000};
    DeviceHandle handle = 0;
    out.Open(kFormat, &handle);
    device.refuseWrites = true;
    out.Write(handle, &a);
    device.refuseWrites = false;
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Lost) == 1; }, 2000),
          "a refused write did not make the device lost");
    out.Close(handle);
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Close) == 1; }, 3000),
          "no close notice after a refusal");

    notices.seen.clear();
    out.Open(kFormat, &handle);
    out.Write(handle, &a);
    out.Write(handle, &b);
    device.closeTakesMs = 1500;
    out.Close(handle);
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Close) == 1; }, 3000),
          "a device that did not close in time gave no close notice");
    Check(notices.Count(DeviceEvent::Done) == 2, "a device that did not close in time: buffers back " +
                                                     std::to_string(notices.Count(DeviceEvent::Done)) +
                                                     " of 2");
    device.closeTakesMs = 0;

    notices.seen.clear();
    out.Open(kFormat, &handle);
    out.Write(handle, &a);
    out.Write(handle, &b);
    device.resetTakesMs = 1500;
    out.Reset(handle);
    Check(PumpUntil(
              [&] { return notices.Count(DeviceEvent::Lost) == 1 && notices.Count(DeviceEvent::Done) == 2; },
              3000),
          "a device that did not reset in time: lost " + std::to_string(notices.Count(DeviceEvent::Lost)) +
              " times, buffers back " + std::to_string(notices.Count(DeviceEvent::Done)) + " of 2");
    device.resetTakesMs = 0;
    out.Close(handle);
    Check(PumpUntil([&] { return notices.Count(DeviceEvent::Close) == 1; }, 3000),
          "no close notice after the reset");
}

void CheckLateOpen() {
    Notices notices;
    WaveOutOutput out([&](const DeviceNotification& n) { notices.seen.push_back(n); }, FakeCalls());
    device.gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    device.openReturned = false;
    const std::size_t closedBefore = ClosedCount();
    DeviceHandle handle = 0;
    const OutputResult r = out.Open(kFormat, &handle);
    const bool answered = device.openReturned;
    Check(r == kOutputTimeout && !answered, "an open that does not answer: the output waited " +
                                                std::string(answered ? "5 s, until it answered" : "") +
                                                " and returned " + std::to_string(r));
    ::SetEvent(device.gate);
    Check(PumpUntil([&] { return ClosedCount() > closedBefore; }, 6000),
          "the device that opened late was not closed");
    PumpUntil([] { return false; }, 50);
    Check(notices.seen.empty(), "the device that opened late sent a notice");
    ::CloseHandle(device.gate);
    device.gate = nullptr;
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring root;
    for (int n = 0; root.empty() && n < 1000; ++n) {
        const std::wstring name = std::wstring(temp) + L"quarnel-units-" + std::to_wstring(n);
        if (::CreateDirectoryW(name.c_str(), nullptr)) root = name;
    }
    Check(!root.empty(), "no folder for the replace");
    if (!root.empty()) {
        CheckReplace(root);
        ::RemoveDirectoryW(root.c_str());
    }
    CheckStall();
    CheckUnanswered();
    CheckLateOpen();
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "ok", failures);
    return failures ? 1 : 0;
}
