// The page's sound output over a stand-in AudioContext that keeps what the Web Audio API is asked
// to do: buffers join on exact frames, a start that never comes is a failed open, a play's timers
// wait for its first audible frame, and the iPad's audio session is set before the sound starts.
import assert from 'node:assert/strict';
import {afterEach, beforeEach, describe, test} from 'node:test';

import {SAMPLE_RATE, WebAudioOutput} from '../../web/audio-output.js';

const FRAMES = 44200;

// A context as the Web Audio API specifies what the output uses of it. resume: 'run' starts the
// clock (in real time unless the test sets `time`), 'never' leaves the promise pending (no output
// device), 'refuse' rejects it (the browser keeps the sound from the page).
class StandInContext extends EventTarget {
    static made = [];
    static resume = 'run';

    constructor({sampleRate = SAMPLE_RATE} = {}) {
        super();
        this.sampleRate = sampleRate;
        this.state = 'suspended';
        this.destination = {};
        this.time = null;  // a fixed clock, or null for real time from the start
        this.startedAt = 0;
        this.buffersMade = 0;
        this.allSources = [];
        this.sessionTypeAtStart = undefined;
        StandInContext.made.push(this);
    }

    get currentTime() {
        if (this.time !== null) return this.time;
        return this.state === 'running' ? (performance.now() - this.startedAt) / 1000 : 0;
    }

    resume() {
        if (StandInContext.resume === 'never') return new Promise(() => {});
        if (StandInContext.resume === 'refuse') return Promise.reject(new DOMException('no sound', 'NotAllowedError'));
        return new Promise((resolve) => setTimeout(() => {
            this.sessionTypeAtStart = globalThis.navigator?.audioSession?.type;
            this.startedAt = performance.now();
            this.setState('running');
            resolve();
        }, 5));
    }

    suspend() {
        this.setState('suspended');
        return Promise.resolve();
    }

    close() {
        this.setState('closed');
        return Promise.resolve();
    }

    setState(state) {
        this.state = state;
        // The event comes as a task of its own, after the attribute has changed.
        setTimeout(() => this.dispatchEvent(new Event('statechange')), 0);
    }

    createBuffer(channels, length, sampleRate) {
        ++this.buffersMade;
        const data = Array.from({length: channels}, () => new Float32Array(length));
        const buffer = {length, sampleRate, copied: false, data, copyToChannel: (from, c) => {
            buffer.copied = true;
            data[c].set(from);
        }};
        return buffer;
    }

    // The stream's sources; those of buffers never written carry zeros ahead of it.
    get sources() {
        return this.allSources.filter((s) => s.buffer?.copied);
    }

    get carriers() {
        return this.allSources.filter((s) => s.buffer && !s.buffer.copied);
    }

    createBufferSource() {
        const source = {
            buffer: null, onended: null, when: null, stopped: false,
            connect() {}, disconnect() {},
            start(when) { source.when = when; },
            // The last call counts, as the API specifies for a source not yet stopped.
            stop(when = 0) {
                source.stopped = true;
                source.stopAt = when;
            },
        };
        this.allSources.push(source);
        return source;
    }
}

const silence = new Int16Array(2 * FRAMES);

// An output whose notifications are kept; `onOpen` runs at the open, as the playback queues there.
function makeOutput(onOpen = () => {}) {
    const events = [];
    const output = new WebAudioOutput((event, handle, id, reason) => {
        events.push(event === 'lost' ? `lost ${reason}` : event === 'done' ? `done ${id}` : event);
        if (event === 'open') onOpen(handle);
        if (event === 'lost') output.close(handle);
    });
    return {output, events};
}

// A play whose two buffers sound, with the context's clock held where it stands.
async function soundingWithClockHeld() {
    const {output, events} = makeOutput((h) => {
        output.write(h, 1, silence);
        output.write(h, 2, silence);
    });
    output.open();
    await output.heard();
    const context = StandInContext.made[0];
    context.time = context.currentTime;
    return {output, events, context};
}

async function until(what, predicate) {
    while (!predicate()) await new Promise((resolve) => setTimeout(resolve, 1));
    return what;
}

let saved;
beforeEach(() => {
    saved = {AudioContext: globalThis.AudioContext, navigator: Object.getOwnPropertyDescriptor(globalThis, 'navigator')};
    globalThis.AudioContext = StandInContext;
    StandInContext.made = [];
    StandInContext.resume = 'run';
});
afterEach(() => {
    globalThis.AudioContext = saved.AudioContext;
    if (saved.navigator) Object.defineProperty(globalThis, 'navigator', saved.navigator);
    else delete globalThis.navigator;
});

describe('a stream of buffers', () => {
    // A start time is a double, and frame / rate is often a hair past its frame: the browser
    // then starts the buffer a frame late, or interpolates it between two frames, and the join
    // is no longer bit for bit. The start must land on its frame or a hair before it.
    for (const rate of [44100, 48000]) {
        test(`at ${rate} Hz every buffer starts on the exact frame where the last one ends`, async () => {
            let handle = 0;
            const {output} = makeOutput((h) => { handle = h; });
            output.open();
            await until('open', () => handle);
            const context = StandInContext.made[0];
            context.sampleRate = rate;
            context.time = 0.2;
            const count = 120;
            for (let b = 1; b <= count; ++b) output.write(handle, b, silence);
            const starts = context.sources.map((s) => s.when * rate);
            const length = Math.round(FRAMES * rate / SAMPLE_RATE);
            const first = Math.ceil(starts[0]);
            const wrong = starts.filter((at, i) => Math.ceil(at) !== first + i * length || first + i * length - at > 1e-6);
            assert.deepEqual(wrong, [], `${wrong.length} of ${count} starts off their frame`);
            // Zeros carry the output from now up to the first frame, once for the stream.
            assert.deepEqual(context.carriers.map((s) => [s.when ?? 0, s.buffer.length]), [[0, first - Math.floor(0.2 * rate)]]);
            output.close(handle);
        });
    }

    test('a long play makes two AudioBuffers and no more', async () => {
        let handle = 0;
        const {output, events} = makeOutput((h) => {
            handle = h;
            output.write(h, 1, silence);
            output.write(h, 2, silence);
        });
        output.open();
        await until('open', () => handle);
        const context = StandInContext.made[0];
        // Each buffer that has played comes back and goes out again, as the playback refills it.
        for (let played = 0; played < 10; ++played) {
            const source = context.sources[played];
            source.onended();
            await until('done', () => events.length === played + 2);
            output.write(handle, played % 2 + 1, silence);
        }
        assert.equal(context.buffersMade - context.carriers.length, 2);
        output.close(handle);
    });
});

describe('the start of a play', () => {
    // A start that never comes is a failed open: "lost" before any "open". A refusal is known at
    // once, as soon as the refused resume has been handled; a resume that never settles only
    // after the output has waited for it.
    for (const resume of ['never', 'refuse']) {
        test(`a context whose resume ${resume === 'never' ? 'never settles' : 'is refused'} is lost before it opens`, async () => {
            StandInContext.resume = resume;
            const {output, events} = makeOutput();
            output.open();
            if (resume === 'refuse') await new Promise((resolve) => setTimeout(resolve, 0));
            else await until('the loss', () => events.includes('lost refused'));
            assert.deepEqual(events, ['lost refused', 'close']);
            assert.equal(output.heard(), null, 'nothing waits for a sound that will not come');
        });
    }

    // The timer slider moved during a play: the end moves with it, and a buffer that was queued
    // beyond the old end plays after all, on its frame.
    test('a later end lets the buffers queued past the old one play', async () => {
        let handle = 0;
        const {output} = makeOutput((h) => { handle = h; });
        output.open();
        await until('open', () => handle);
        const context = StandInContext.made[0];
        context.time = 0.5;
        output.write(handle, 1, silence);
        const start = context.sources[0].when;
        output.endAfter(2000, start);
        output.write(handle, 2, silence);
        output.write(handle, 3, silence);  // starts past the end: not scheduled yet
        assert.equal(context.sources.length, 2);
        assert.ok(context.sources.every((s) => s.stopAt === start + 2));
        context.time = 1.5;
        output.endAfter(5000);
        assert.equal(context.sources.length, 3);
        assert.ok(context.sources.every((s) => s.stopAt === 6.5), 'every buffer ends at the new end');
        assert.equal(context.sources[2].when * SAMPLE_RATE - context.sources[1].when * SAMPLE_RATE, FRAMES);
        output.close(handle);
    });

    // Suspended after it ran but before its state change was delivered (a lock screen at the
    // click): the play did start, so the loss ends it as a loss mid-play.
    test('a context suspended before its start was reported is open, then lost', async () => {
        const {output, events} = makeOutput();
        const realResume = StandInContext.prototype.resume;
        StandInContext.prototype.resume = function () {
            return realResume.call(this).then(() => this.setState('suspended'));
        };
        try {
            output.open();
            await until('the loss', () => events.includes('close'));
        } finally {
            StandInContext.prototype.resume = realResume;
        }
        assert.deepEqual(events, ['open', 'lost suspended', 'close']);
    });

    test('heard() waits until the clock reaches the first buffer', async () => {
        const {output} = makeOutput((h) => {
            output.write(h, 1, silence);
            output.write(h, 2, silence);
        });
        output.open();
        const heard = output.heard();
        assert.ok(heard, 'a play that has just opened is not heard yet');
        await heard;
        const context = StandInContext.made[0];
        const first = context.sources[0].when;
        assert.ok(context.currentTime >= first, `heard at ${context.currentTime} s, the first buffer at ${first} s`);
        assert.ok(first > 0.1, 'the first buffer starts ahead of the clock');
        assert.equal(output.heard(), null);
        output.close(1);
    });

    // Chromium's context runs on while a stopped sound server holds its clock: a play that never
    // reaches its first frame must end, or its button would stay greyed for ever.
    test('a clock that stands still after the open loses the play', async () => {
        const {output, events} = makeOutput((h) => {
            StandInContext.made[0].time = 0;
            output.write(h, 1, silence);
            output.write(h, 2, silence);
        });
        output.open();
        const heard = output.heard();
        const deadline = Date.now() + 8000;
        await until('the loss', () => events.includes('close') || Date.now() > deadline);
        assert.deepEqual(events, ['open', 'lost stalled', 'done 1', 'done 2', 'close']);
        assert.equal(await heard, null, 'whoever waited for the first frame goes on');
    });

    test('a clock that stops mid-play loses the play within a second', async () => {
        const {events} = await soundingWithClockHeld();
        const stopped = Date.now();
        // Told within the second, or not at all.
        await until('the loss', () => events.includes('close') || Date.now() - stopped > 1000);
        assert.deepEqual(events, ['open', 'lost stalled', 'done 1', 'done 2', 'close']);
    });

    // The draft Audio Session API: the type counts for audio that starts after it is set.
    test('the audio session plays as media from the first sound on', async () => {
        let type = 'auto';
        Object.defineProperty(globalThis, 'navigator', {configurable: true, value: {audioSession: {
            get type() { return type; },
            set type(value) { type = value; },
        }}});
        let handle = 0;
        const {output} = makeOutput((h) => { handle = h; });
        output.open();
        await until('open', () => handle);
        assert.equal(StandInContext.made[0].sessionTypeAtStart, 'playback');
        output.close(handle);
    });
});

describe('a play as the clock and the page run', () => {
    // An open output with its context's clock fixed at `time`.
    async function opened(time) {
        let handle = 0;
        const made = makeOutput((h) => { handle = h; });
        made.output.open();
        await until('open', () => handle);
        const context = StandInContext.made.at(-1);
        context.time = time;
        return {...made, handle, context};
    }

    // The page held up (a busy tab, a machine asleep) past the end of all it had queued: the next
    // buffer starts a little ahead of the clock. One planned in the past would play at once, cut
    // short by the part that lies behind the clock.
    test('after a long stall of the page the next buffer starts ahead of the clock, not in the past', async () => {
        const {output, handle, context} = await opened(1);
        output.write(handle, 1, silence);
        context.time = context.sources[0].when + 3;  // three seconds on; the buffer lasts one
        output.write(handle, 2, silence);
        const second = context.sources[1].when;
        assert.ok(second > context.time, `the second buffer starts at ${second} s, the clock is at ${context.time} s`);
        output.close(handle);
    });

    // Buffers end in order; a browser that reports the second one's end before the first's must
    // still give them back in the order they went out.
    test('a buffer whose end is reported first takes the ones before it along, in order', {timeout: 5000}, async () => {
        const {output, events, handle, context} = await opened(0.5);
        for (const id of [1, 2, 3]) output.write(handle, id, silence);
        context.sources[1].onended();
        await until('done', () => events.length === 3);
        assert.deepEqual(events, ['open', 'done 1', 'done 2']);
        output.close(handle);
    });

    // The end is set on the frame; past it the sound has stopped there already, and a stop now
    // would only move it to the moment of the reset.
    test('a reset after the play\'s set end leaves every buffer\'s end where it was', async () => {
        const {output, handle, context} = await opened(0.5);
        output.write(handle, 1, silence);
        output.write(handle, 2, silence);
        const end = context.sources[0].when + 1.5;
        output.endAfter(1500, context.sources[0].when);
        context.time = end + 0.2;
        output.reset(handle);
        assert.deepEqual(context.sources.map((s) => s.stopAt), [end, end]);
        output.close(handle);
    });

    // A device's messages wait for the event loop: the playback, which called, has not yet
    // updated its own state when they arrive.
    test('no notification arrives inside the call that causes it', {timeout: 5000}, async () => {
        const {output, events, handle} = await opened(0.5);
        output.write(handle, 1, silence);
        output.reset(handle);
        assert.deepEqual(events, ['open'], 'nothing yet from the reset');
        output.close(handle);
        const again = output.open();  // the context still runs: open at once, yet not inside open()
        assert.deepEqual(events, ['open']);
        await until('the second open', () => events.length === 4);
        assert.deepEqual(events, ['open', 'done 1', 'close', 'open']);
        output.close(again);
    });

    // The watch for a clock that stands still counts from the clock's last move, not from the
    // start of the play: a play whose clock runs is never lost.
    test('a play whose clock runs on is not lost', {timeout: 5000}, async () => {
        const {output, events} = makeOutput((h) => {
            output.write(h, 1, silence);
            output.write(h, 2, silence);
        });
        const handle = output.open();
        await output.heard();
        await new Promise((resolve) => setTimeout(resolve, 600));
        assert.deepEqual(events, ['open']);
        output.close(handle);
    });

    // A context that the browser holds back (Safari, during a call) may still start: only the
    // start's own wait ends the play, not a state change before it.
    test('a state change before the context has run is no loss by itself', {timeout: 5000}, async () => {
        StandInContext.resume = 'never';
        const {output, events} = makeOutput();
        const handle = output.open();
        StandInContext.made[0].setState('interrupted');
        await new Promise((resolve) => setTimeout(resolve, 50));
        assert.deepEqual(events, []);
        output.close(handle);
    });

    // A context that stops mid-play says why, and its clock stands meanwhile: the play is lost
    // once, for the reason the context gives, not a second time as a stall.
    test('a context suspended mid-play is lost once, as suspended', {timeout: 5000}, async () => {
        const {output, events, context} = await soundingWithClockHeld();
        context.state = 'suspended';  // its event not yet delivered, as Chromium's comes late
        await new Promise((resolve) => setTimeout(resolve, 450));
        context.dispatchEvent(new Event('statechange'));
        await until('the loss', () => events.includes('close'));
        assert.deepEqual(events, ['open', 'lost suspended', 'done 1', 'done 2', 'close']);
    });

    // A second play soon after the first reuses the running context, which has started already
    // (and on an iPad needed the user's touch); an idle one is closed to free the output.
    test('a play within a second of the last reuses its context; an idle context is closed', {timeout: 5000}, async () => {
        const {output, handle} = await opened(0.5);
        await new Promise((resolve) => setTimeout(resolve, 20));  // the context's start told
        output.close(handle);
        const again = output.open();
        output.close(again);
        assert.equal(StandInContext.made.length, 1, 'one context for both plays');
        const context = StandInContext.made[0];
        await until('the idle close', () => context.state === 'closed');
        assert.equal(StandInContext.made.length, 1);
    });
});
