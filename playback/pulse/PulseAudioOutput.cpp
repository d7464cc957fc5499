#include "playback/pulse/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace quarnel {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint8_t kChannels = 2;
constexpr uint32_t kFrameBytes = 4;
constexpr pa_usec_t kTargetLatency = 100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;

bool IsStereo16At44100(const PcmFormat& f) {
    return f.formatTag == 1 && f.channels == kChannels && f.samplesPerSec == kRate &&
           f.bitsPerSample == 16 && f.blockAlign == kFrameBytes &&
           f.avgBytesPerSec == kRate * kFrameBytes;
}

// Why the connection to the server could not be made.
OutputResult ConnectResult(int error) {
    switch (error) {
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_INVALIDSERVER:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_NOENTITY:
            return kOutputNoServer;
        case PA_ERR_TIMEOUT:
            return kOutputTimeout;
        default:
            return kOutputFailed;
    }
}

// Why the server would not give us the playback stream.
OutputResult StreamResult(int error) {
    switch (error) {
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID:
            return kOutputFormatRefused;
        default:
            return ConnectResult(error);
    }
}

bool Dead(pa_context_state_t s) { return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED; }
bool Dead(pa_stream_state_t s) { return s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED; }

// We never wait for an operation's result; a null one means the request was not sent.
bool Sent(pa_operation* op) {
    if (op == nullptr) return false;
    pa_operation_unref(op);
    return true;
}

}  // namespace

// One opened device: its own main loop, context and stream. The mutable members are shared
// with libpulse's thread and touched only under the loop's lock.
struct PulseAudioOutput::Connection {
    struct Queued {
        BufferHeader* header;
        uint32_t length;  // whole frames only
        uint32_t offset;  // bytes already handed over
    };

    Connection(const NotificationPoster& p, DeviceHandle h) : poster(p), handle(h) {}
    ~Connection() { Shutdown(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const NotificationPoster& poster;
    const DeviceHandle handle;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::deque<Queued> queue;
    bool open = false;  // Open succeeded: from now on a failure means the device was lost
    bool lost = false;
    bool corked = true;
    bool timedOut = false;

    void Post(DeviceEvent event, BufferHeader* header = nullptr) {
        poster(DeviceNotification{event, handle, header});
    }

    bool StreamReady() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }

    OutputResult Start(const std::string& applicationName);
    OutputResult WaitUntilReady();
    OutputResult CreateStream();
    void Fill(size_t nbytes);
    void ReturnQueued();
    void ReportLost();
    void Disconnect();
    void Shutdown();

    static void OnContextState(pa_context* c, void* self);
    static void OnStreamState(pa_stream* s, void* self);
    static void OnWritable(pa_stream* s, size_t nbytes, void* self);
    static void OnDeadline(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv,
                           void* self);
};

OutputResult PulseAudioOutput::Connection::Start(const std::string& applicationName) {
    loop = pa_threaded_mainloop_new();
    if (!loop) return kOutputFailed;
    if (pa_threaded_mainloop_start(loop) < 0) return kOutputFailed;

    pa_threaded_mainloop_lock(loop);
    pa_proplist* props = pa_proplist_new();
    // Fails only for a name that is not UTF-8; the mixer then shows the binary's name.
    (void)pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, applicationName.c_str());
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop),
                                           applicationName.c_str(), props);
    pa_proplist_free(props);

    OutputResult result = kOutputFailed;
    if (context) {
        pa_context_set_state_callback(context, OnContextState, this);
        pa_time_event* deadline =
            pa_context_rttime_new(context, pa_rtclock_now() + kConnectTimeout, OnDeadline, this);
        if (!deadline) {
            result = kOutputFailed;
        } else {
            if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                result = ConnectResult(pa_context_errno(context));
            } else {
                result = WaitUntilReady();
            }
            pa_threaded_mainloop_get_api(loop)->time_free(deadline);
        }
    }
    if (result == kOutputOk) {
        Post(DeviceEvent::Open);
        open = true;
    }
    pa_threaded_mainloop_unlock(loop);
    return result;
}

// Lock held. The state callbacks and the deadline signal the loop.
OutputResult PulseAudioOutput::Connection::WaitUntilReady() {
    for (;;) {
        const pa_context_state_t cs = pa_context_get_state(context);
        if (Dead(cs)) return ConnectResult(pa_context_errno(context));
        if (cs == PA_CONTEXT_READY && !stream) {
            const OutputResult r = CreateStream();
            if (r != kOutputOk) return r;
        }
        if (stream) {
            const pa_stream_state_t ss = pa_stream_get_state(stream);
            if (ss == PA_STREAM_READY) return kOutputOk;
            if (Dead(ss)) return StreamResult(pa_context_errno(context));
        }
        if (timedOut) return kOutputTimeout;
        pa_threaded_mainloop_wait(loop);
    }
}

OutputResult PulseAudioOutput::Connection::CreateStream() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream = pa_stream_new(context, "Tone", &spec, &map);
    if (!stream) return StreamResult(pa_context_errno(context));
    pa_stream_set_state_callback(stream, OnStreamState, this);
    pa_stream_set_write_callback(stream, OnWritable, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // ADJUST_LATENCY makes tlength the whole latency, the sink's share included.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        return StreamResult(pa_context_errno(context));
    }
    return kOutputOk;
}

// Lock held. Hands over up to nbytes from the queued buffers, running from one buffer into
// the next within the same chunk so the join has no gap.
void PulseAudioOutput::Connection::Fill(size_t nbytes) {
    while (nbytes >= kFrameBytes && !queue.empty()) {
        void* chunk = nullptr;
        size_t size = nbytes;
        if (pa_stream_begin_write(stream, &chunk, &size) < 0 || !chunk) return;
        size -= size % kFrameBytes;

        auto* out = static_cast<uint8_t*>(chunk);
        size_t filled = 0;
        size_t completed = 0;
        for (Queued& entry : queue) {
            const size_t n = std::min<size_t>(entry.length - entry.offset, size - filled);
            if (n > 0) {
                std::memcpy(out + filled,
                            reinterpret_cast<const uint8_t*>(entry.header->data) + entry.offset, n);
            }
            entry.offset += static_cast<uint32_t>(n);
            filled += n;
            if (entry.offset < entry.length) break;
            ++completed;
        }

        if (filled == 0) {
            // Nothing was placed in the chunk; dropping it cannot fail in a way we could mend.
            (void)pa_stream_cancel_write(stream);
        } else if (pa_stream_write(stream, chunk, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;  // the stream is broken; its state callback reports the loss
        }
        for (; completed > 0; --completed) {
            Post(DeviceEvent::Done, queue.front().header);
            queue.pop_front();
        }
        if (filled == 0) return;
        nbytes -= filled;
    }
}

void PulseAudioOutput::Connection::ReturnQueued() {
    for (const Queued& q : queue) Post(DeviceEvent::Done, q.header);
    queue.clear();
}

void PulseAudioOutput::Connection::ReportLost() {
    if (!open || lost) return;
    lost = true;
    Post(DeviceEvent::Lost);
}

// Lock held. Detaches our callbacks first so that our own disconnect is not taken for a loss.
void PulseAudioOutput::Connection::Disconnect() {
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        // A stream that already failed cannot be disconnected; unref frees it either way.
        (void)pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
}

// Without the lock, never on libpulse's thread: stopping joins that thread.
void PulseAudioOutput::Connection::Shutdown() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    open = false;
    Disconnect();
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

void PulseAudioOutput::Connection::OnContextState(pa_context* c, void* self) {
    auto* conn = static_cast<Connection*>(self);
    if (Dead(pa_context_get_state(c))) conn->ReportLost();
    pa_threaded_mainloop_signal(conn->loop, 0);
}

void PulseAudioOutput::Connection::OnStreamState(pa_stream* s, void* self) {
    auto* conn = static_cast<Connection*>(self);
    if (Dead(pa_stream_get_state(s))) conn->ReportLost();
    pa_threaded_mainloop_signal(conn->loop, 0);
}

void PulseAudioOutput::Connection::OnWritable(pa_stream*, size_t nbytes, void* self) {
    static_cast<Connection*>(self)->Fill(nbytes);
}

void PulseAudioOutput::Connection::OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                              void* self) {
    auto* conn = static_cast<Connection*>(self);
    conn->timedOut = true;
    pa_threaded_mainloop_signal(conn->loop, 0);
}

PulseAudioOutput::PulseAudioOutput(NotificationPoster poster, std::string applicationName)
    : poster_(std::move(poster)), applicationName_(std::move(applicationName)) {}

PulseAudioOutput::~PulseAudioOutput() {
    if (connection_) Close(connection_->handle);
}

OutputResult PulseAudioOutput::Open(const PcmFormat& format, DeviceHandle* handle) {
    if (connection_) Close(connection_->handle);
    if (!handle) return kOutputFailed;
    *handle = 0;
    if (!IsStereo16At44100(format)) return kOutputFormatRefused;

    DeviceHandle next = lastHandle_ + 1;
    if (next == 0) next = 1;
    auto connection = std::make_unique<Connection>(poster_, next);
    const OutputResult result = connection->Start(applicationName_);
    if (result != kOutputOk) return result;  // the connection's destructor tears it down
    lastHandle_ = next;
    connection_ = std::move(connection);
    *handle = next;
    return kOutputOk;
}


void PulseAudioOutput::Write(DeviceHandle handle, BufferHeader* header) {
    if (!connection_ || handle != connection_->handle || !header) return;
    Connection& c = *connection_;
    const uint32_t length = header->data ? header->bufferLength - header->bufferLength % kFrameBytes : 0;

    pa_threaded_mainloop_lock(c.loop);
    if (length == 0 && c.queue.empty()) {
        c.Post(DeviceEvent::Done, header);  // nothing to play, nothing ahead of it
    } else {
        c.queue.push_back({header, length, 0});
        if (c.StreamReady()) {
            if (c.corked && Sent(pa_stream_cork(c.stream, 0, nullptr, nullptr))) c.corked = false;
            // The server asked for this room already; it does not ask again until it plays.
            const size_t room = pa_stream_writable_size(c.stream);
            if (room != static_cast<size_t>(-1)) c.Fill(room);
        }
    }
    pa_threaded_mainloop_unlock(c.loop);
}

void PulseAudioOutput::Reset(DeviceHandle handle) {
    if (!connection_ || handle != connection_->handle) return;
    Connection& c = *connection_;
    pa_threaded_mainloop_lock(c.loop);
    if (c.StreamReady()) {
        (void)Sent(pa_stream_flush(c.stream, nullptr, nullptr));
        if (Sent(pa_stream_cork(c.stream, 1, nullptr, nullptr))) c.corked = true;
    }
    c.ReturnQueued();
    pa_threaded_mainloop_unlock(c.loop);
}

void PulseAudioOutput::Close(DeviceHandle handle) {
    if (!connection_ || handle != connection_->handle) return;
    std::unique_ptr<Connection> c = std::move(connection_);
    pa_threaded_mainloop_lock(c->loop);
    c->ReturnQueued();
    c->open = false;  // our own disconnect is no loss
    c->Disconnect();
    pa_threaded_mainloop_unlock(c->loop);
    c->Shutdown();
    // libpulse's thread has ended, so nothing can be posted after this.
    poster_(DeviceNotification{DeviceEvent::Close, handle, nullptr});
}

}  // namespace quarnel
