#include "playback/waveout/WaveOutOutput.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playback/waveout/WaveOutCalls.h"

namespace quarnel {

namespace {

constexpr wchar_t kWindowClass[] = L"QuarnelWaveOutNotices";
constexpr UINT_PTR kWatchTimer = 1;
// Our own notices, for what the device itself will never send: wParam is our handle.
constexpr UINT kPostLost = WM_APP + 1;
constexpr UINT kPostClosed = WM_APP + 2;
constexpr UINT kPostDone = WM_APP + 3;  // lParam: the form's header
constexpr UINT kDevice = 0;             // the first output device, not the mapper
// What a call may take before the device counts as gone; an open gets as long as the sound
// server's connection on the Linux desktop.
constexpr DWORD kOpenWaitMs = 2000;
constexpr DWORD kCallWaitMs = 1000;

WAVEFORMATEX ToWaveFormat(const PcmFormat& f) {
    WAVEFORMATEX w{};
    w.wFormatTag = f.formatTag;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.samplesPerSec;
    w.nAvgBytesPerSec = f.avgBytesPerSec;
    w.nBlockAlign = f.blockAlign;
    w.wBitsPerSample = f.bitsPerSample;
    w.cbSize = f.extraSize;
    return w;
}

OutputResult OpenResult(MMRESULT r) {
    switch (r) {
        case MMSYSERR_NOERROR:
            return kOutputOk;
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER:
        case MMSYSERR_NOTENABLED:
            return kOutputNoServer;
        case WAVERR_BADFORMAT:
            return kOutputFormatRefused;
        default:
            return kOutputFailed;
    }
}

// Runs `call` on a thread of its own and waits for it at most `ms`: a device whose server stopped
// answering may never return from a call. A call that does not return in time goes on alone, so
// it must own everything it touches.
bool CallWithin(DWORD ms, std::function<void()> call) {
    auto task = std::make_unique<std::function<void()>>(std::move(call));
    const auto run = [](void* p) -> DWORD {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return 0;
    };
    const HANDLE thread = CreateThread(nullptr, 0, run, task.get(), 0, nullptr);
    if (!thread) {
        (*task)();
        return true;
    }
    (void)task.release();
    const bool done = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}

// An open that may outlast its wait: whoever comes second, the opening thread or the one that
// gave up waiting, sees the other's mark. A device opened after the wait was given up is closed
// by the opening thread.
struct PendingOpen {
    enum : int { kWaiting, kFinished, kGivenUp };
    HWAVEOUT wave = nullptr;
    MMRESULT result = MMSYSERR_ERROR;
    std::atomic<int> state{kWaiting};
};

// A function of a system DLL, the DLL loaded from the system folder alone.
template <typename F>
F SystemCall(HMODULE dll, const char* name) {
    return dll ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
}

}  // namespace

bool LoadWinmmCalls(WaveOutCalls& c) {
    // By its full path in the system folder, never from the program's own folder.
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    const HMODULE winmm = LoadLibraryW((std::wstring(folder, n) + L"\\winmm.dll").c_str());
    c.open = SystemCall<decltype(c.open)>(winmm, "waveOutOpen");
    c.prepareHeader = SystemCall<decltype(c.prepareHeader)>(winmm, "waveOutPrepareHeader");
    c.unprepareHeader = SystemCall<decltype(c.unprepareHeader)>(winmm, "waveOutUnprepareHeader");
    c.write = SystemCall<decltype(c.write)>(winmm, "waveOutWrite");
    c.reset = SystemCall<decltype(c.reset)>(winmm, "waveOutReset");
    c.close = SystemCall<decltype(c.close)>(winmm, "waveOutClose");
    c.getPosition = SystemCall<decltype(c.getPosition)>(winmm, "waveOutGetPosition");
    return c.open && c.prepareHeader && c.unprepareHeader && c.write && c.reset && c.close && c.getPosition;
}

// One buffer of the form as the device sees it: our own copy, taken when it is queued, so that the
// device never reads the form's memory, even a device that stopped answering and is left behind.
struct Slot {
    BufferHeader* owner = nullptr;
    std::vector<char> data;
    WAVEHDR header{};
    bool queued = false;
};
using Slots = std::vector<std::unique_ptr<Slot>>;

// A device that stopped answering: resetting or closing it may never return, so a thread of its
// own does that, and frees what the device may still read once it has.
struct Abandoned {
    HWAVEOUT wave = nullptr;
    Slots slots;
    WaveOutCalls os;

    static DWORD WINAPI Release(void* self) {
        std::unique_ptr<Abandoned> a(static_cast<Abandoned*>(self));
        (void)a->os.reset(a->wave);
        for (auto& slot : a->slots) (void)a->os.unprepareHeader(a->wave, &slot->header, sizeof(WAVEHDR));
        (void)a->os.close(a->wave);
        return 0;
    }
};

struct WaveOutOutput::Impl {
    // One device from its open until its close notice has been posted. Its notices come to a
    // window of its own, so that nothing a closed or abandoned device still sends is taken for
    // a later device's.
    struct Device {
        DeviceHandle handle = 0;
        HWAVEOUT wave = nullptr;
        HWND window = nullptr;
        Slots slots;
        int queued = 0;
        bool closing = false;  // closed, or left behind; the close notice is on its way
        bool lost = false;
        DWORD position = 0;
        ULONGLONG moved = 0;  // when the position last moved, or watching began

        Slot* Find(const BufferHeader* h) {
            for (auto& slot : slots)
                if (slot->owner == h) return slot.get();
            return nullptr;
        }
        Slot* Find(const WAVEHDR* hdr) {
            for (auto& slot : slots)
                if (&slot->header == hdr) return slot.get();
            return nullptr;
        }
    };

    Impl(NotificationPoster p, const WaveOutCalls& calls) : poster(std::move(p)), os(calls) {}

    NotificationPoster poster;
    WaveOutCalls os;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;  // the watch timer and our own notices
    DeviceHandle lastHandle = 0;
    std::vector<std::unique_ptr<Device>> devices;

    // The open device of that handle, not one that is closing.
    Device* Open(DeviceHandle handle) {
        for (auto& d : devices)
            if (d->handle == handle && !d->closing) return d.get();
        return nullptr;
    }
    Device* ByHandle(DeviceHandle handle) {
        for (auto& d : devices)
            if (d->handle == handle) return d.get();
        return nullptr;
    }
    Device* ByWindow(HWND w) {
        for (auto& d : devices)
            if (d->window == w) return d.get();
        return nullptr;
    }
    void Forget(Device* d) {
        if (d->window) DestroyWindow(d->window);
        std::erase_if(devices, [d](const std::unique_ptr<Device>& p) { return p.get() == d; });
    }

    void Post(DeviceEvent event, DeviceHandle handle, BufferHeader* header = nullptr) {
        poster(DeviceNotification{event, handle, header});
    }

    void StartWatching(Device& d) {
        d.position = 0;
        d.moved = os.now();
    }

    void ReportLost(Device& d) {
        if (d.lost || d.closing) return;
        d.lost = true;
        PostMessageW(window, kPostLost, d.handle, 0);
    }

    // A lost device is not asked for its buffers: we return them ourselves.
    void ReturnQueued(Device& d) {
        for (auto& slot : d.slots) {
            if (!slot->queued) continue;
            slot->queued = false;
            PostMessageW(window, kPostDone, d.handle, reinterpret_cast<LPARAM>(slot->owner));
        }
        d.queued = 0;
    }

    void Abandon(Device& d) {
        auto a = std::make_unique<Abandoned>();
        a->wave = d.wave;
        a->os = os;
        a->slots = std::move(d.slots);
        d.wave = nullptr;
        d.slots.clear();
        if (d.window) DestroyWindow(d.window);
        d.window = nullptr;
        if (HANDLE thread = CreateThread(nullptr, 0, Abandoned::Release, a.get(), 0, nullptr)) {
            a.release();
            CloseHandle(thread);
        } else {
            // Without a thread the device's memory is kept until the program ends.
            (void)a.release();
        }
    }

    void Watch();
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

void WaveOutOutput::Impl::Watch() {
    const ULONGLONG now = os.now();
    for (auto& d : devices) {
        if (d->closing || d->lost) continue;
        if (d->queued == 0) {
            StartWatching(*d);
            continue;
        }
        MMTIME time{};
        time.wType = TIME_BYTES;
        if (os.getPosition(d->wave, &time, sizeof time) != MMSYSERR_NOERROR) {
            ReportLost(*d);
            continue;
        }
        const DWORD position = time.wType == TIME_BYTES ? time.u.cb : time.u.sample;
        if (position != d->position) {
            d->position = position;
            d->moved = now;
        } else if (now - d->moved >= kStallMs) {
            ReportLost(*d);
        }
    }
}

// Each notice is posted after our records are up to date: the poster may call us back.
LRESULT WaveOutOutput::Impl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd != window) {
        Device* d = ByWindow(hwnd);
        if (!d) return DefWindowProcW(hwnd, msg, wParam, lParam);
        switch (msg) {
            case MM_WOM_OPEN:
                if (!d->closing) Post(DeviceEvent::Open, d->handle);
                return 0;
            case MM_WOM_DONE: {
                Slot* slot = d->Find(reinterpret_cast<const WAVEHDR*>(lParam));
                if (!slot || !slot->queued) return 0;
                slot->queued = false;
                --d->queued;
                Post(DeviceEvent::Done, d->handle, slot->owner);
                return 0;
            }
            case MM_WOM_CLOSE: {
                if (!d->closing) return 0;
                const DeviceHandle handle = d->handle;
                Forget(d);
                Post(DeviceEvent::Close, handle);
                return 0;
            }
            default:
                return DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }
    switch (msg) {
        case kPostLost: {
            Device* d = ByHandle(static_cast<DeviceHandle>(wParam));
            if (d && !d->closing) Post(DeviceEvent::Lost, d->handle);
            return 0;
        }
        case kPostDone:
            if (ByHandle(static_cast<DeviceHandle>(wParam)))
                Post(DeviceEvent::Done, static_cast<DeviceHandle>(wParam),
                     reinterpret_cast<BufferHeader*>(lParam));
            return 0;
        case kPostClosed: {
            Device* d = ByHandle(static_cast<DeviceHandle>(wParam));
            if (!d) return 0;
            const DeviceHandle handle = d->handle;
            Forget(d);
            Post(DeviceEvent::Close, handle);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kWatchTimer) Watch();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WaveOutOutput::Impl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || !self->window) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->Handle(hwnd, msg, wParam, lParam);
}

WaveOutOutput::WaveOutOutput(NotificationPoster poster) : WaveOutOutput(std::move(poster), WaveOutCalls{}) {}

WaveOutOutput::WaveOutOutput(NotificationPoster poster, const WaveOutCalls& calls)
    : impl_(std::make_unique<Impl>(std::move(poster), calls)) {
    impl_->instance = GetModuleHandleW(nullptr);
}

WaveOutOutput::~WaveOutOutput() {
    for (auto& d : impl_->devices)
        if (!d->closing) Close(d->handle);
    // Notices still queued for the windows go with them.
    for (auto& d : impl_->devices)
        if (d->window) DestroyWindow(d->window);
    impl_->devices.clear();
    if (impl_->window) {
        const HWND window = impl_->window;
        impl_->window = nullptr;
        DestroyWindow(window);
    }
}

OutputResult WaveOutOutput::Open(const PcmFormat& format, DeviceHandle* handle) {
    for (auto& d : impl_->devices)
        if (!d->closing) Close(d->handle);
    if (!handle) return kOutputFailed;
    *handle = 0;
    // The notice window is made at the first open: a program's start does not need it.
    if (!impl_->window) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Impl::Proc;
        wc.hInstance = impl_->instance;
        wc.lpszClassName = kWindowClass;
        // A second output finds the class registered already.
        (void)RegisterClassExW(&wc);
        impl_->window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        impl_->instance, impl_.get());
    }
    if (!impl_->window) return kOutputFailed;
    // Without winmm there is no device to play on.
    if (!impl_->os.open && !LoadWinmmCalls(impl_->os)) return kOutputNoServer;

    auto d = std::make_unique<Impl::Device>();
    d->window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, impl_->instance,
                                impl_.get());
    if (!d->window) return kOutputFailed;
    auto pending = std::make_shared<PendingOpen>();
    const bool answered =
        CallWithin(kOpenWaitMs, [pending, wf = ToWaveFormat(format), window = d->window, os = impl_->os] {
            pending->result = os.open(&pending->wave, kDevice, &wf, reinterpret_cast<DWORD_PTR>(window), 0,
                                      CALLBACK_WINDOW);
            if (pending->state.exchange(PendingOpen::kFinished) == PendingOpen::kGivenUp &&
                pending->result == MMSYSERR_NOERROR)
                (void)os.close(pending->wave);
        });
    if (!answered && pending->state.exchange(PendingOpen::kGivenUp) == PendingOpen::kWaiting) {
        // Its notices go to a window that is gone by then.
        DestroyWindow(d->window);
        return kOutputTimeout;
    }
    if (pending->result != MMSYSERR_NOERROR) {
        DestroyWindow(d->window);
        return OpenResult(pending->result);
    }
    d->wave = pending->wave;

    DeviceHandle next = impl_->lastHandle + 1;
    if (next == 0) next = 1;
    impl_->lastHandle = next;
    d->handle = next;
    impl_->StartWatching(*d);
    impl_->devices.push_back(std::move(d));
    SetTimer(impl_->window, kWatchTimer, kWatchMs, nullptr);
    *handle = next;
    return kOutputOk;
}

void WaveOutOutput::Prepare(DeviceHandle handle, BufferHeader* header) {
    Impl::Device* d = impl_->Open(handle);
    if (!d || !header) return;
    Slot* slot = d->Find(header);
    if (!slot) {
        d->slots.push_back(std::make_unique<Slot>());
        slot = d->slots.back().get();
        slot->owner = header;
    }
    if (slot->queued) return;
    if (slot->header.dwFlags & WHDR_PREPARED) {
        if (slot->data.size() == header->bufferLength) return;
        // The buffer's size has changed: its old preparation is of no use any more.
        if (!d->lost &&
            impl_->os.unprepareHeader(d->wave, &slot->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return;
    }
    slot->data.assign(header->bufferLength, 0);
    slot->header = WAVEHDR{};
    slot->header.lpData = slot->data.data();
    slot->header.dwBufferLength = header->bufferLength;
    // A lost device takes no header; the Reset or Close that follows returns the write.
    if (!d->lost) (void)impl_->os.prepareHeader(d->wave, &slot->header, sizeof(WAVEHDR));
}

void WaveOutOutput::Write(DeviceHandle handle, BufferHeader* header) {
    Impl::Device* d = impl_->Open(handle);
    if (!d || !header) return;
    Slot* slot = d->Find(header);
    if (!slot || slot->data.size() != header->bufferLength || !(slot->header.dwFlags & WHDR_PREPARED)) {
        Prepare(handle, header);
        slot = d->Find(header);
    }
    if (!slot || slot->queued) return;
    if (header->data && !slot->data.empty()) std::memcpy(slot->data.data(), header->data, slot->data.size());
    if (d->queued == 0) impl_->StartWatching(*d);
    slot->queued = true;
    ++d->queued;
    if (d->lost) return;  // returned by the Reset or Close that follows the loss
    // A write the device refuses would never come back: without its done notice the play
    // could not go on, nor end.
    if (!(slot->header.dwFlags & WHDR_PREPARED) ||
        impl_->os.write(d->wave, &slot->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        impl_->ReportLost(*d);
}

void WaveOutOutput::Reset(DeviceHandle handle) {
    Impl::Device* d = impl_->Open(handle);
    if (!d) return;
    if (d->lost) {
        impl_->ReturnQueued(*d);
        return;
    }
    // Every queued buffer comes back with its done notice, or, when the device does not answer,
    // it counts as lost and we return them.
    if (!CallWithin(kCallWaitMs, [wave = d->wave, reset = impl_->os.reset] { (void)reset(wave); })) {
        impl_->ReportLost(*d);
        impl_->ReturnQueued(*d);
        return;
    }
    impl_->StartWatching(*d);
}

void WaveOutOutput::Close(DeviceHandle handle) {
    Impl::Device* d = impl_->Open(handle);
    if (!d) return;
    if (!d->lost &&
        !CallWithin(kCallWaitMs, [wave = d->wave, reset = impl_->os.reset] { (void)reset(wave); })) {
        impl_->ReportLost(*d);
    }
    d->closing = true;
    if (d->lost) {
        impl_->ReturnQueued(*d);
        impl_->Abandon(*d);
        PostMessageW(impl_->window, kPostClosed, d->handle, 0);
    } else {
        // The device holds the headers only while it is open, so they are released here; the
        // done notices already queued still find them.
        for (auto& slot : d->slots) (void)impl_->os.unprepareHeader(d->wave, &slot->header, sizeof(WAVEHDR));
        // A device that will not close, or not in time, still gets its close notice from us, or
        // the form would wait for it forever. Nothing is queued any more, so it reads nothing.
        auto closed = std::make_shared<std::atomic<MMRESULT>>(MMSYSERR_ERROR);
        if (!CallWithin(kCallWaitMs,
                        [closed, wave = d->wave, close = impl_->os.close] { *closed = close(wave); }) ||
            *closed != MMSYSERR_NOERROR)
            PostMessageW(impl_->window, kPostClosed, d->handle, 0);
    }
    if (std::none_of(impl_->devices.begin(), impl_->devices.end(),
                     [](const auto& other) { return !other->closing; }))
        KillTimer(impl_->window, kWatchTimer);
}

void WaveOutOutput::CheckStill() {
    std::vector<DeviceHandle> lost;
    for (auto& d : impl_->devices) {
        if (d->closing || d->lost || d->queued == 0) continue;
        for (;;) {
            MMTIME time{};
            time.wType = TIME_BYTES;
            if (impl_->os.getPosition(d->wave, &time, sizeof time) != MMSYSERR_NOERROR) {
                lost.push_back(d->handle);
                break;
            }
            const DWORD position = time.wType == TIME_BYTES ? time.u.cb : time.u.sample;
            const ULONGLONG now = impl_->os.now();
            if (position != d->position) {
                d->position = position;
                d->moved = now;
                break;
            }
            if (now - d->moved >= kEndStallMs) {
                lost.push_back(d->handle);
                break;
            }
            Sleep(static_cast<DWORD>(kEndStallMs - (now - d->moved)));
        }
    }
    // The form may close the device as it takes the notice: our records are up to date first.
    for (DeviceHandle handle : lost) {
        Impl::Device* d = impl_->Open(handle);
        if (!d || d->lost) continue;
        d->lost = true;
        impl_->Post(DeviceEvent::Lost, handle);
    }
}

}  // namespace quarnel
