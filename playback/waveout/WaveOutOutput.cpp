#include "playback/waveout/WaveOutOutput.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <utility>
#include <vector>

namespace quarnel {

namespace {

constexpr wchar_t kWindowClass[] = L"QuarnelWaveOutNotices";
constexpr UINT_PTR kWatchTimer = 1;
// Our own notices, for what the device itself will never send: wParam is our handle.
constexpr UINT kPostLost = WM_APP + 1;
constexpr UINT kPostClosed = WM_APP + 2;
constexpr UINT kDevice = 0;  // the first output device, not the mapper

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
        case MMSYSERR_NOERROR: return kOutputOk;
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER:
        case MMSYSERR_NOTENABLED: return kOutputNoServer;
        case WAVERR_BADFORMAT: return kOutputFormatRefused;
        default: return kOutputFailed;
    }
}

}  // namespace

struct WaveOutOutput::Impl {
    // One device from its open until its close notice has been posted: notices of a device that
    // is already closed may still wait in the message queue and need its headers to be read.
    struct Device {
        DeviceHandle handle = 0;
        HWAVEOUT wave = nullptr;
        // Our headers, one per buffer of the form, at fixed addresses: the device holds them.
        std::vector<std::pair<BufferHeader*, std::unique_ptr<WAVEHDR>>> headers;
        int queued = 0;
        bool closing = false;  // waveOutClose requested
        bool lost = false;
        DWORD position = 0;
        ULONGLONG moved = 0;  // when the position last moved, or watching began

        WAVEHDR* Find(BufferHeader* h) {
            for (auto& [ours, hdr] : headers)
                if (ours == h) return hdr.get();
            return nullptr;
        }
        BufferHeader* Owner(const WAVEHDR* hdr) {
            for (auto& [ours, mine] : headers)
                if (mine.get() == hdr) return ours;
            return nullptr;
        }
    };

    explicit Impl(NotificationPoster p) : poster(std::move(p)) {}

    NotificationPoster poster;
    HWND window = nullptr;
    DeviceHandle lastHandle = 0;
    std::vector<std::unique_ptr<Device>> devices;  // in the order they were opened

    // The open device of that handle, not one that is closing.
    Device* Open(DeviceHandle handle) {
        for (auto& d : devices)
            if (d->handle == handle && !d->closing) return d.get();
        return nullptr;
    }
    // The oldest device with that system handle: a handle freed by a close may come back with the
    // next open, and the older device's notices are queued before the newer one's.
    Device* ByWave(HWAVEOUT wave) {
        for (auto& d : devices)
            if (d->wave == wave) return d.get();
        return nullptr;
    }
    Device* ByHandle(DeviceHandle handle) {
        for (auto& d : devices)
            if (d->handle == handle) return d.get();
        return nullptr;
    }
    void Forget(Device* d) {
        std::erase_if(devices, [d](const std::unique_ptr<Device>& p) { return p.get() == d; });
    }

    void Post(DeviceEvent event, DeviceHandle handle, BufferHeader* header = nullptr) {
        poster(DeviceNotification{event, handle, header});
    }

    void StartWatching(Device& d) {
        d.position = 0;
        d.moved = GetTickCount64();
    }

    void ReportLost(Device& d) {
        if (d.lost || d.closing) return;
        d.lost = true;
        PostMessageW(window, kPostLost, d.handle, 0);
    }

    void Watch();
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

void WaveOutOutput::Impl::Watch() {
    const ULONGLONG now = GetTickCount64();
    for (auto& d : devices) {
        if (d->closing || d->lost) continue;
        if (d->queued == 0) {
            StartWatching(*d);
            continue;
        }
        MMTIME time{};
        time.wType = TIME_BYTES;
        if (waveOutGetPosition(d->wave, &time, sizeof time) != MMSYSERR_NOERROR) {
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
LRESULT WaveOutOutput::Impl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case MM_WOM_OPEN: {
            Device* d = ByWave(reinterpret_cast<HWAVEOUT>(wParam));
            if (d) Post(DeviceEvent::Open, d->handle);
            return 0;
        }
        case MM_WOM_DONE: {
            Device* d = ByWave(reinterpret_cast<HWAVEOUT>(wParam));
            if (!d) return 0;
            BufferHeader* header = d->Owner(reinterpret_cast<const WAVEHDR*>(lParam));
            if (!header) return 0;
            if (d->queued > 0) --d->queued;
            Post(DeviceEvent::Done, d->handle, header);
            return 0;
        }
        case MM_WOM_CLOSE: {
            Device* d = ByWave(reinterpret_cast<HWAVEOUT>(wParam));
            if (!d || !d->closing) return 0;
            const DeviceHandle handle = d->handle;
            Forget(d);
            Post(DeviceEvent::Close, handle);
            return 0;
        }
        case kPostLost: {
            Device* d = ByHandle(static_cast<DeviceHandle>(wParam));
            if (d && !d->closing) Post(DeviceEvent::Lost, d->handle);
            return 0;
        }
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
        default: return DefWindowProcW(window, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WaveOutOutput::Impl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || !self->window) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->Handle(msg, wParam, lParam);
}

WaveOutOutput::WaveOutOutput(NotificationPoster poster) : impl_(std::make_unique<Impl>(std::move(poster))) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Impl::Proc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    // A second output finds the class registered already.
    (void)RegisterClassExW(&wc);
    const HWND window =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, impl_.get());
    impl_->window = window;
}

WaveOutOutput::~WaveOutOutput() {
    for (auto& d : impl_->devices)
        if (!d->closing) Close(d->handle);
    if (impl_->window) {
        // Notices still queued for the window go with it.
        const HWND window = impl_->window;
        impl_->window = nullptr;
        DestroyWindow(window);
    }
}

bool WaveOutOutput::Usable() const { return impl_->window != nullptr; }

OutputResult WaveOutOutput::Open(const PcmFormat& format, DeviceHandle* handle) {
    for (auto& d : impl_->devices)
        if (!d->closing) Close(d->handle);
    if (!handle) return kOutputFailed;
    *handle = 0;
    if (!impl_->window) return kOutputFailed;

    const WAVEFORMATEX wf = ToWaveFormat(format);
    HWAVEOUT wave = nullptr;
    const MMRESULT r = waveOutOpen(&wave, kDevice, &wf, reinterpret_cast<DWORD_PTR>(impl_->window), 0,
                                   CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) return OpenResult(r);

    DeviceHandle next = impl_->lastHandle + 1;
    if (next == 0) next = 1;
    impl_->lastHandle = next;
    auto d = std::make_unique<Impl::Device>();
    d->handle = next;
    d->wave = wave;
    impl_->StartWatching(*d);
    impl_->devices.push_back(std::move(d));
    SetTimer(impl_->window, kWatchTimer, kWatchMs, nullptr);
    *handle = next;
    return kOutputOk;
}

void WaveOutOutput::Prepare(DeviceHandle handle, BufferHeader* header) {
    Impl::Device* d = impl_->Open(handle);
    if (!d || !header) return;
    WAVEHDR* hdr = d->Find(header);
    if (hdr) {
        if (hdr->lpData == reinterpret_cast<LPSTR>(header->data) && hdr->dwBufferLength == header->bufferLength &&
            (hdr->dwFlags & WHDR_PREPARED)) {
            header->flags |= kHeaderPrepared;
            return;
        }
        // The buffer has moved: its old preparation is of no use any more.
        if (waveOutUnprepareHeader(d->wave, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return;
    } else {
        d->headers.emplace_back(header, std::make_unique<WAVEHDR>());
        hdr = d->headers.back().second.get();
    }
    *hdr = WAVEHDR{};
    hdr->lpData = reinterpret_cast<LPSTR>(header->data);
    hdr->dwBufferLength = header->bufferLength;
    if (waveOutPrepareHeader(d->wave, hdr, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) header->flags |= kHeaderPrepared;
}

void WaveOutOutput::Unprepare(DeviceHandle handle, BufferHeader* header) {
    if (!header) return;
    if (Impl::Device* d = impl_->Open(handle)) {
        WAVEHDR* hdr = d->Find(header);
        // A buffer still queued stays prepared: the device reads it.
        if (hdr && waveOutUnprepareHeader(d->wave, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return;
    }
    header->flags &= ~kHeaderPrepared;
}

void WaveOutOutput::Write(DeviceHandle handle, BufferHeader* header) {
    Impl::Device* d = impl_->Open(handle);
    if (!d || !header) return;
    WAVEHDR* hdr = d->Find(header);
    if (!hdr || !(hdr->dwFlags & WHDR_PREPARED) || hdr->lpData != reinterpret_cast<LPSTR>(header->data) ||
        hdr->dwBufferLength != header->bufferLength) {
        Prepare(handle, header);
        hdr = d->Find(header);
        if (!hdr || !(hdr->dwFlags & WHDR_PREPARED)) {
            impl_->ReportLost(*d);
            return;
        }
    }
    if (d->queued == 0) impl_->StartWatching(*d);
    // A write the device refuses would never come back: without its done notice the play
    // could not go on, nor end.
    if (waveOutWrite(d->wave, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        impl_->ReportLost(*d);
        return;
    }
    ++d->queued;
}

void WaveOutOutput::Reset(DeviceHandle handle) {
    Impl::Device* d = impl_->Open(handle);
    if (!d) return;
    // Every queued buffer comes back with its done notice.
    (void)waveOutReset(d->wave);
    impl_->StartWatching(*d);
}

void WaveOutOutput::Close(DeviceHandle handle) {
    Impl::Device* d = impl_->Open(handle);
    if (!d) return;
    (void)waveOutReset(d->wave);
    // The device holds the headers only while it is open, so they are released here; the done
    // notices already queued still find them.
    for (auto& [ours, hdr] : d->headers) {
        (void)waveOutUnprepareHeader(d->wave, hdr.get(), sizeof(WAVEHDR));
        ours->flags &= ~kHeaderPrepared;
    }
    d->closing = true;
    // A device that will not close still gets its close notice from us, or the form would wait for
    // it forever.
    if (waveOutClose(d->wave) != MMSYSERR_NOERROR) PostMessageW(impl_->window, kPostClosed, d->handle, 0);
    if (std::none_of(impl_->devices.begin(), impl_->devices.end(),
                     [](const auto& other) { return !other->closing; }))
        KillTimer(impl_->window, kWatchTimer);
}

}  // namespace quarnel
