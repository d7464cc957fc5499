// The sound output of the page over Web Audio, with the contract of playback/AudioOutput.h.
//
//   const output = new WebAudioOutput((event, handle, id, reason) => ...);
//   const handle = output.open();          // in the click or key that plays; 0: no sound here
//   output.write(handle, id, samples);     // Int16Array, 44200 stereo frames left first
//   output.reset(handle);                  // stops at once; every queued buffer comes back
//   output.close(handle);                  // as reset, then "close"
//   output.shutdown();                     // the owner is gone: stop, and report nothing more
//
// Notifications arrive through the callback, in the order they happen and never inside a call
// of ours: "open" once the context runs, "done" with the id of each buffer that has played (or
// that a reset or close returned), "close", and "lost" with a reason when the browser stops the
// context on its own ("refused": it never started; "suspended", "interrupted", "closed": it
// stopped mid-play, as on the iPad's lock screen). After "lost" the device is still open: the
// caller resets and closes it as after any lost device.
//
// Queued buffers play back to back: each one starts on the sample frame where the one before
// ends. Samples go out as s / 32768, so a 16-bit output reproduces them exactly.

export const SAMPLE_RATE = 44100;
// How far ahead of the context's clock the first buffer of a stream starts: enough for the
// render thread to take it, little enough not to be heard as a delay.
const LEAD_SECONDS = 0.05;
// The same from a context that has only just started running. WebKitGTK's output loses some
// frames of whatever comes in its first tenth of a second or so on a busy machine (seen on two
// cores: up to 300 frames silent); then it is silence that goes missing.
const START_LEAD_SECONDS = 0.2;
// How long a closed output keeps its context running before suspending it.
const IDLE_SUSPEND_MS = 1000;

function contextClass() {
    return globalThis.AudioContext || globalThis.webkitAudioContext || null;
}

// The context time of a frame, rounded so that the browser reads it back as that very frame:
// a start between two frames would be interpolated, and the samples would change.
function frameTime(frame, rate) {
    let t = frame / rate;
    while (t * rate < frame) t = nextUp(t);
    while (t * rate > frame) t = nextDown(t);
    return t;
}

const scratch = new Float64Array(1);
const bits = new BigInt64Array(scratch.buffer);
function nextUp(x) {
    scratch[0] = x;
    bits[0] += 1n;
    return scratch[0];
}
function nextDown(x) {
    scratch[0] = x;
    bits[0] -= 1n;
    return scratch[0];
}

export class WebAudioOutput {
    constructor(notify) {
        this.notify = notify;
        this.context = null;
        this.handle = 0;      // the open device; 0: none
        this.lastHandle = 0;
        this.opened = false;  // "open" has been posted for this.handle
        this.queued = [];     // {id, source}, in play order
        this.nextFrame = 0;   // where the next buffer starts, in context frames
        this.pending = [];
        this.ourChange = false;  // the state change under way is one we asked for
        this.idleTimer = 0;
        this.runningSince = -Infinity;  // context time at which it last started running
    }

    // Creates the context, or resumes the one there is, from the user's gesture. Returns the new
    // handle, or 0 when the page has no Web Audio or the browser refuses a context.
    open() {
        if (this.handle) this.close(this.handle);
        clearTimeout(this.idleTimer);
        const Context = contextClass();
        if (!Context) return 0;
        if (!this.context || this.context.state === 'closed') {
            try {
                this.context = Context === globalThis.AudioContext
                    ? new Context({sampleRate: SAMPLE_RATE, latencyHint: 'playback'})
                    : new Context();
            } catch (error) {
                this.context = null;
                return 0;
            }
            this.context.addEventListener('statechange', () => this.stateChanged());
            this.runningSince = 0;
        }
        const handle = ++this.lastHandle;
        this.handle = handle;
        this.opened = false;
        this.nextFrame = 0;
        if (this.context.state === 'running') {
            this.opened = true;
            this.post('open', handle);
        } else {
            this.resume(handle);
        }
        return handle;
    }

    markRunning() {
        this.runningSince = this.context.currentTime;
    }

    write(handle, id, samples) {
        if (!handle || handle !== this.handle || !this.opened) return;
        const context = this.context;
        const frames = samples.length >> 1;
        const buffer = context.createBuffer(2, frames, SAMPLE_RATE);
        const left = new Float32Array(frames);
        const right = new Float32Array(frames);
        for (let i = 0; i < frames; ++i) {
            left[i] = samples[2 * i] / 32768;
            right[i] = samples[2 * i + 1] / 32768;
        }
        buffer.copyToChannel(left, 0);
        buffer.copyToChannel(right, 1);

        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        const rate = context.sampleRate;
        // Behind the buffer that plays, on the frame where it ends. With nothing playing, or when
        // that frame has passed already (the page was held up), a little ahead of the clock:
        // a start in the past would play at once, out of step with the frames planned.
        const now = context.currentTime * rate;
        if (this.queued.length === 0 || this.nextFrame <= now) {
            const lead = Math.max(context.currentTime + LEAD_SECONDS, this.runningSince + START_LEAD_SECONDS);
            this.nextFrame = Math.max(this.nextFrame, Math.ceil(lead * rate));
        }
        const entry = {id, source};
        source.onended = () => this.ended(handle, entry);
        source.start(frameTime(this.nextFrame, rate));
        // At another context rate the browser resamples; the buffer lasts as long all the same.
        this.nextFrame += Math.round(frames * rate / SAMPLE_RATE);
        this.queued.push(entry);
    }

    reset(handle) {
        if (!handle || handle !== this.handle) return;
        const returned = this.queued;
        this.queued = [];
        for (const {source} of returned) {
            source.onended = null;
            try {
                source.stop();
            } catch (error) {
                // Never started (a context that is not running): nothing to stop.
            }
            source.disconnect();
        }
        for (const {id} of returned) this.post('done', handle, id);
    }

    close(handle) {
        if (!handle || handle !== this.handle) return;
        this.reset(handle);
        this.handle = 0;
        this.opened = false;
        this.post('close', handle);
        // The context stays for the next play, which resumes it from its own gesture; suspended
        // it costs no render thread meanwhile. Not at once: what the render thread has finished
        // is still on its way through the output, and a suspend would cut it off.
        clearTimeout(this.idleTimer);
        this.idleTimer = setTimeout(() => this.suspendIdle(), IDLE_SUSPEND_MS);
    }

    suspendIdle() {
        if (this.handle || !this.context || this.context.state !== 'running') return;
        this.ourChange = true;
        this.context.suspend().catch(() => {}).finally(() => { this.ourChange = false; });
    }

    // The owner goes away: everything stops, and nothing more is reported.
    shutdown() {
        const handle = this.handle;
        this.notify = () => {};
        this.pending = [];
        if (handle) this.close(handle);
    }

    resume(handle) {
        this.context.resume().then(() => {
            if (handle !== this.handle || this.opened) return;
            if (this.context.state === 'running') {
                this.markRunning();
                this.opened = true;
                this.post('open', handle);
            }
        }, () => {
            if (handle === this.handle && !this.opened) this.post('lost', handle, 0, 'refused');
        });
    }

    ended(handle, entry) {
        if (handle !== this.handle) return;
        const at = this.queued.indexOf(entry);
        if (at < 0) return;
        // Buffers end in the order they were queued; one that reports late takes its
        // predecessors with it, so that Done keeps the queue's order.
        for (const {id} of this.queued.splice(0, at + 1)) this.post('done', handle, id);
    }

    stateChanged() {
        const state = this.context.state;
        if (!this.handle || state === 'running') {
            if (state === 'running' && this.handle && !this.opened) {
                this.markRunning();
                this.opened = true;
                this.post('open', this.handle);
            }
            return;
        }
        if (this.ourChange || !this.opened) return;
        this.post('lost', this.handle, 0, state);
    }

    // Notifications wait for the current call to return, as a device's messages wait for the
    // event loop.
    post(event, handle, id = 0, reason = '') {
        this.pending.push([event, handle, id, reason]);
        if (this.pending.length > 1) return;
        queueMicrotask(() => {
            while (this.pending.length) {
                const [e, h, i, r] = this.pending[0];
                this.notify(e, h, i, r);
                this.pending.shift();
            }
        });
    }
}
