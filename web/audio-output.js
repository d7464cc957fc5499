// @ts-check
// The sound output of the page over Web Audio, with the contract of playback/AudioOutput.h.
//
//   const output = new WebAudioOutput((event, handle, id, reason) => ...);
//   const handle = output.open();          // in the click or key that plays; 0: no sound here
//   output.write(handle, id, samples);     // Int16Array, 44200 stereo frames left first
//   output.reset(handle);                  // stops at once; every queued buffer comes back
//   output.close(handle);                  // as reset, then "close"
//   output.shutdown();                     // the owner is gone: stop, and report nothing more
//   output.heard();                        // a promise of the play's first audible frame, or null
//   output.endAfter(ms, since);            // the play ends ms after `since` (context seconds) or now
//   output.clockStands();                  // the sounding play's clock has stood still a while
//
// Notifications arrive through the callback, in the order they happen and never inside a call
// of ours: "open" once the context runs, "done" with the id of each buffer that has played (or
// that a reset or close returned), "close", and "lost" with a reason when the browser stops the
// context on its own ("refused": it never started, before any "open"; "suspended",
// "interrupted", "closed": it stopped mid-play, as on the iPad's lock screen; "stalled": its
// clock never reached the play's first frame, or stood still mid-play). After "lost" the device is still open: the
// caller resets and closes it as after any lost device.
//
// A play is heard only some time after its open: the first buffer starts a little ahead of the
// context's clock. heard() tells when (it resolves with the first frame's context time), so that
// whatever counts the play's time counts from there; endAfter() then ends the sound on the very
// frame, as a timer on the page could not: a stop goes out later than a start by some of the
// output's latency.
//
// Queued buffers play back to back: each one starts on the sample frame where the one before
// ends. Samples go out as s / 32768, so a 16-bit output reproduces them exactly.

export const SAMPLE_RATE = 44100;
// How far ahead of the context's clock the first buffer of a stream starts: enough for the
// render thread to take it, little enough not to be heard as a delay.
const LEAD_SECONDS = 0.05;
// The same from a context that has only just started running. WebKitGTK's output loses some
// frames of whatever comes in its first tenth of a second or so on a busy machine (seen on two
// cores: up to 300 frames silent); then it is silence that goes missing. What breaks off after
// a sound's own first frames, at any lead, carryZeros avoids.
const START_LEAD_SECONDS = 0.2;
// How long a closed output keeps its context running before closing it.
const IDLE_CLOSE_MS = 1000;
// A context that is not running this long after the click will not start: no output device, or
// the browser keeps the sound from the page without refusing outright (a refusal is told at
// once). Firefox ESR on a busy machine has taken 1.9 s to start a context, the first of a page
// 0.6 s; a shorter wait would call a slow start a failure.
const START_TIMEOUT_MS = 4000;
// How long the clock of a running context may stand still while a play sounds before the play
// counts as lost: Chromium stops its clock the moment the sound server goes, and says so (a
// suspension) only a second later, often after the play's own end.
const CLOCK_STALL_MS = 300;

// The context time of a frame, rounded so that the browser reads it back as that very frame:
// a start between two frames would be interpolated, and the samples would change.
/**
 * @param {number} frame
 * @param {number} rate
 */
export function frameTime(frame, rate) {
    let t = frame / rate;
    while (t * rate < frame) t = nextUp(t);
    while (t * rate > frame) t = nextDown(t);
    return t;
}

const scratch = new Float64Array(1);
const bits = new BigInt64Array(scratch.buffer);
/** @param {number} x */
function nextUp(x) {
    scratch[0] = x;
    bits[0] += 1n;
    return scratch[0];
}
/** @param {number} x */
function nextDown(x) {
    scratch[0] = x;
    bits[0] -= 1n;
    return scratch[0];
}

/** @typedef {import('./quarnel.js').DeviceEventName} DeviceEventName */
/** @typedef {(event: DeviceEventName, handle: number, id: number, reason: string) => void} Notify */
/**
 * A buffer of the play, in play order: scheduled (source, buffer), or past the play's end and
 * kept (samples) until a later end reaches it.
 * @typedef {{id: number, source: AudioBufferSourceNode | null, buffer: AudioBuffer | null,
 *            startTime: number, samples: Int16Array | null}} Queued
 */
/**
 * @typedef {{handle: number, promise: Promise<number | null>, resolve: (startTime: number | null) => void,
 *            timer: ReturnType<typeof setTimeout> | 0, scheduled: boolean}} Start
 */
/** @typedef {ReturnType<typeof setTimeout> | 0} TimerId */

// Zeros from now up to a stream's first frame. A starved WebKitGTK breaks off just after the
// first sound its output carries when it carried none before (a few frames, then a gap and a
// skip); carrying zeros first, which add nothing to the sound, it starts steadily.
/**
 * @param {AudioContext} context
 * @param {number} from
 * @param {number} to
 */
function carryZeros(context, from, to) {
    const zeros = context.createBufferSource();
    zeros.buffer = context.createBuffer(2, Math.max(1, to - from), context.sampleRate);
    zeros.connect(context.destination);
    zeros.start();
}

export class WebAudioOutput {
    /** @param {Notify} notify */
    constructor(notify) {
        this.notify = notify;
        /** @type {AudioContext | null} */
        this.context = null;
        this.handle = 0;      // the open device; 0: none
        this.lastHandle = 0;
        this.opened = false;  // "open" has been posted for this.handle
        /** @type {Queued[]} */
        this.queued = [];     // in play order
        this.nextFrame = 0;   // where the next buffer starts, in context frames
        /** @type {[DeviceEventName, number, number, string][]} */
        this.pending = [];
        /** @type {TimerId} */
        this.idleTimer = 0;
        this.runningSince = -Infinity;  // context time at which it last started running
        /** @type {TimerId} */
        this.startTimer = 0;
        /** @type {Start | null} */
        this.start = null;    // the play's first frame, not yet heard
        /** @type {number | null} */
        this.endTime = null;  // context time at which the open play's sound ends, if set
        /** @type {ReturnType<typeof setInterval> | 0} */
        this.clockWatch = 0;  // the interval that watches the clock of a sounding play
        this.clockLast = 0;
        this.clockSince = 0;
        /** @type {AudioBuffer[]} */
        this.spare = [];      // AudioBuffers whose sources have ended, for the next writes
        /** @type {Float32Array<ArrayBuffer> | null} */
        this.left = null;     // the conversion's scratch, one buffer long
        /** @type {Float32Array<ArrayBuffer> | null} */
        this.right = null;
    }

    // The context of the open device, which there is from open() on.
    get running() {
        if (!this.context) throw new Error('the sound output has no context');
        return this.context;
    }

    // Resolves once the first frame of the open play is audible; null when no play waits for
    // its first frame.
    heard() {
        return this.start && this.start.promise;
    }

    // Creates the context, or resumes the one there is, from the user's gesture. Returns the new
    // handle, or 0 when the page has no Web Audio or the browser refuses a context.
    open() {
        if (this.handle) this.close(this.handle);
        clearTimeout(this.idleTimer);
        const Context = globalThis.AudioContext;
        if (!Context) return 0;
        // A context that runs still (a play that ended less than a second ago) serves again; any
        // other is replaced by a new one: a context that something else suspended may not resume
        // (the iPad's lock screen), and an idle one is closed to free the output.
        if (!this.context || this.context.state !== 'running') {
            this.dropContext();
            // Safari mutes a page's sound in the iPad's silent mode unless it plays as media; the
            // session type counts only when set before the context starts.
            // Safari's alone, so far: not in the DOM's types.
            const session = /** @type {{audioSession?: {type: string}}} */ (globalThis.navigator)?.audioSession;
            if (session) session.type = 'playback';
            let context;
            try {
                context = new Context({sampleRate: SAMPLE_RATE, latencyHint: 'playback'});
            } catch (error) {
                return 0;
            }
            this.context = context;
            context.addEventListener('statechange', () => {
                if (context === this.context) this.stateChanged();
            });
            this.runningSince = 0;
        }
        const handle = ++this.lastHandle;
        this.handle = handle;
        this.opened = false;
        this.nextFrame = 0;
        this.endTime = null;
        this.waitForStart(handle);
        if (this.context.state === 'running') {
            this.opened = true;
            this.post('open', handle);
        } else {
            this.resume(handle);
            clearTimeout(this.startTimer);
            this.startTimer = setTimeout(() => {
                if (handle === this.handle && !this.opened) this.post('lost', handle, 0, 'refused');
            }, START_TIMEOUT_MS);
        }
        return handle;
    }

    /** @param {number} handle */
    waitForStart(handle) {
        this.endStart();
        /** @type {(startTime: number | null) => void} */
        let resolve = () => {};
        /** @type {Promise<number | null>} */
        const promise = new Promise((r) => { resolve = r; });
        this.start = {handle, promise, resolve, timer: 0, scheduled: false};
    }

    // The play's first frame is heard, or will never be: whoever waits goes on.
    /** @param {number | null} startTime */
    endStart(startTime = null) {
        if (!this.start) return;
        clearTimeout(this.start.timer);
        this.start.resolve(startTime);
        this.start = null;
    }

    /**
     * @param {number} ms
     * @param {number | null} since
     */
    endAfter(ms, since = null) {
        if (!this.handle || !this.opened) return;
        const endTime = (since ?? this.running.currentTime) + ms / 1000;
        this.endTime = endTime;
        for (const entry of this.queued) {
            if (entry.source) entry.source.stop(endTime);
            else if (entry.startTime < endTime && entry.samples) this.schedule(this.handle, entry, entry.samples);
        }
    }

    markRunning() {
        this.runningSince = this.running.currentTime;
    }

    /**
     * @param {number} handle
     * @param {number} id
     * @param {Int16Array} samples
     */
    write(handle, id, samples) {
        if (!handle || handle !== this.handle || !this.opened) return;
        const context = this.running;
        const frames = samples.length >> 1;
        const rate = context.sampleRate;
        // Behind the buffer that plays, on the frame where it ends. With nothing playing, or when
        // that frame has passed already (the page was held up), a little ahead of the clock:
        // a start in the past would play at once, out of step with the frames planned.
        const now = context.currentTime * rate;
        if (this.queued.length === 0 || this.nextFrame <= now) {
            const lead = Math.max(context.currentTime + LEAD_SECONDS, this.runningSince + START_LEAD_SECONDS);
            this.nextFrame = Math.max(this.nextFrame, Math.ceil(lead * rate));
            if (this.queued.length === 0) carryZeros(context, Math.floor(now), this.nextFrame);
        }
        const startTime = frameTime(this.nextFrame, rate);
        // At another context rate the browser resamples; the buffer lasts as long all the same.
        this.nextFrame += Math.round(frames * rate / SAMPLE_RATE);
        /** @type {Queued} */
        const entry = {id, source: null, buffer: null, startTime, samples: null};
        this.queued.push(entry);
        if (this.endTime !== null && startTime >= this.endTime) {
            // After the play's end: silent, unless a later end reaches it.
            entry.samples = samples.slice();
            return;
        }
        this.schedule(handle, entry, samples);
    }

    /**
     * @param {number} handle
     * @param {Queued} entry
     * @param {Int16Array} samples
     */
    schedule(handle, entry, samples) {
        const context = this.running;
        const frames = samples.length >> 1;
        // A play alternates two buffers, so two AudioBuffers and one scratch pair serve it all.
        const at = this.spare.findIndex((b) => b.length === frames);
        const buffer = at >= 0 ? this.spare.splice(at, 1)[0] : context.createBuffer(2, frames, SAMPLE_RATE);
        if (!this.left || !this.right || this.left.length !== frames) {
            this.left = new Float32Array(frames);
            this.right = new Float32Array(frames);
        }
        const {left, right} = /** @type {{left: Float32Array<ArrayBuffer>, right: Float32Array<ArrayBuffer>}} */ (this);
        for (let i = 0; i < frames; ++i) {
            left[i] = samples[2 * i] / 32768;
            right[i] = samples[2 * i + 1] / 32768;
        }
        buffer.copyToChannel(left, 0);
        buffer.copyToChannel(right, 1);

        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        entry.source = source;
        entry.buffer = buffer;
        entry.samples = null;
        source.onended = () => this.ended(handle, entry);
        source.start(entry.startTime);
        if (this.endTime !== null) source.stop(this.endTime);
        if (this.start && this.start.handle === handle) this.startHeardAt(entry.startTime);
    }

    // The first buffer starts at this context time. A stop goes out through the same latency as
    // the start, so what counts is when the context's clock gets there, not the output's delay.
    /** @param {number} startTime */
    startHeardAt(startTime) {
        const start = this.start;
        if (!start) return;
        if (start.scheduled) return;
        start.scheduled = true;
        // A context that says it runs while its clock stands still (Chromium's, when the sound
        // server stops answering) would hold the play, and its button, for ever.
        const since = Date.now();
        const wait = () => {
            if (start !== this.start) return;
            const ahead = (startTime - this.running.currentTime) * 1000;
            if (ahead <= 0) {
                this.endStart(startTime);
                this.watchClock(start.handle);
            } else if (Date.now() - since > START_TIMEOUT_MS) this.post('lost', start.handle, 0, 'stalled');
            else start.timer = setTimeout(wait, Math.min(ahead, 250));
        };
        wait();
    }

    // While the play's buffers are queued the clock must move; one that stands still (its
    // server gone) loses the play, once.
    /** @param {number} handle */
    watchClock(handle) {
        this.stopWatch();
        this.clockLast = this.running.currentTime;
        this.clockSince = Date.now();
        this.clockWatch = setInterval(() => {
            if (handle !== this.handle || !this.context || this.queued.length === 0) {
                this.stopWatch();
            } else if (this.clockStands(CLOCK_STALL_MS) && this.context.state === 'running') {
                this.stopWatch();
                this.post('lost', handle, 0, 'stalled');
            }
        }, 50);
    }

    stopWatch() {
        clearInterval(this.clockWatch);
        this.clockWatch = 0;  // the interval that watches the clock of a sounding play
        this.clockLast = 0;
        this.clockSince = 0;
    }

    // Whether the clock of the sounding play has not moved for `ms`: a play that ends so is lost,
    // and its end waits until the watch has said so.
    clockStands(ms = 100) {
        if (!this.clockWatch || !this.context) return false;
        const now = this.context.currentTime;
        if (now !== this.clockLast) {
            this.clockLast = now;
            this.clockSince = Date.now();
        }
        return Date.now() - this.clockSince >= ms;
    }

    /** @param {number} handle */
    reset(handle) {
        if (!handle || handle !== this.handle) return;
        const returned = this.queued;
        this.queued = [];
        this.endStart();
        // Past the play's set end the sound has stopped on its frame already; a stop now could
        // only move that.
        const cut = this.endTime === null || this.running.currentTime < this.endTime;
        this.endTime = null;
        for (const {source, buffer} of returned) {
            if (!source) continue;
            source.onended = null;
            try {
                if (cut) source.stop();
            } catch (error) {
                // Never started (a context that is not running): nothing to stop.
            }
            source.disconnect();
            if (buffer) this.spare.push(buffer);
        }
        for (const {id} of returned) this.post('done', handle, id);
    }

    /** @param {number} handle */
    close(handle) {
        if (!handle || handle !== this.handle) return;
        this.reset(handle);
        this.endStart();
        clearTimeout(this.startTimer);
        this.handle = 0;
        this.opened = false;
        this.post('close', handle);
        // The context stays a moment for a play that follows at once; closed, it costs no render
        // thread. Not at once: what the render thread has finished is still on its way through
        // the output, and a close would cut it off.
        clearTimeout(this.idleTimer);
        this.idleTimer = setTimeout(() => this.closeIdle(), IDLE_CLOSE_MS);
    }

    closeIdle() {
        if (!this.handle) this.dropContext();
    }

    dropContext() {
        const context = this.context;
        this.context = null;
        if (context && context.state !== 'closed') context.close().catch(() => {});
    }

    // The owner goes away: everything stops, and nothing more is reported.
    shutdown() {
        const handle = this.handle;
        this.notify = () => {};
        this.pending = [];
        if (handle) this.close(handle);
    }

    /** @param {number} handle */
    resume(handle) {
        const context = this.running;
        context.resume().then(() => {
            if (handle !== this.handle || this.opened) return;
            // The context has run since the click, even if something suspended it before its
            // state change reached us: the device was open, and the state change still to come
            // reports the loss.
            this.markRunning();
            this.opened = true;
            clearTimeout(this.startTimer);
            this.post('open', handle);
        }, () => {
            if (handle === this.handle && !this.opened) this.post('lost', handle, 0, 'refused');
        });
    }

    /**
     * @param {number} handle
     * @param {Queued} entry
     */
    ended(handle, entry) {
        if (handle !== this.handle) return;
        const at = this.queued.indexOf(entry);
        if (at < 0) return;
        // Buffers end in the order they were queued; one that reports late takes its
        // predecessors with it, so that Done keeps the queue's order.
        for (const {id, buffer} of this.queued.splice(0, at + 1)) {
            if (buffer) this.spare.push(buffer);
            this.post('done', handle, id);
        }
    }

    stateChanged() {
        const state = this.running.state;
        if (!this.handle || state === 'running') {
            if (state === 'running' && this.handle && !this.opened) {
                this.markRunning();
                this.opened = true;
                clearTimeout(this.startTimer);
                this.post('open', this.handle);
            } else if (state === 'running' && !this.handle) {
                // Started only after the play had given up on it: idle, it need not run.
                clearTimeout(this.idleTimer);
                this.idleTimer = setTimeout(() => this.closeIdle(), IDLE_CLOSE_MS);
            }
            return;
        }
        if (!this.opened) return;
        this.post('lost', this.handle, 0, state);
    }

    // Notifications wait for the current call to return, as a device's messages wait for the
    // event loop.
    /**
     * @param {DeviceEventName} event
     * @param {number} handle
     * @param {number} id
     * @param {string} reason
     */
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
