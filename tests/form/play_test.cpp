#include <gtest/gtest.h>

#include <string>

#include "FakeFace.h"
#include "view/Trace.h"

namespace quarnel::testing {
namespace {

// Whatever ended a play, nothing plays and nothing is left armed or greyed. Empty when that
// holds, else what is wrong.
std::string NotIdle(FormFixture& f) {
    if (f.State().playing) return "still playing";
    if (f.form->Value("ProgressBar1") != 0 || f.face.positions["ProgressBar1"] != 0) return "progress bar not cleared";
    if (!f.form->Enabled("PlayBtn") || !f.face.enabled["PlayBtn"] || !f.form->Enabled("Button14") ||
        !f.face.enabled["Button14"])
        return "a play button stays disabled";
    if (f.face.timers["Timer1"].armed || f.face.timers["Timer2"].armed) return "a timer stays armed";
    return {};
}

void ExpectPlaying(FormFixture& f) {
    EXPECT_TRUE(f.State().playing);
    EXPECT_FALSE(f.face.enabled["PlayBtn"]);
    EXPECT_FALSE(f.face.enabled["Button14"]);
    EXPECT_TRUE(f.face.timers["Timer1"].armed);
    EXPECT_TRUE(f.face.timers["Timer2"].armed);
}

TracePoints TraceOfBufferA(const GeneratorState& s) {
    TracePoints main, shadow;
    ComputeTrace(s.bufferA, kViewWidth, kViewHeight, s.zoomMode, main, shadow);
    return main;
}

void SetThousandHertz(FormFixture& f) {
    f.form->Click("Button2");                            // 1440
    for (int i = 0; i < 4; ++i) f.form->Click("Button7");  // 1040
    for (int i = 0; i < 4; ++i) f.form->Click("Button8");  // 1000
    ASSERT_EQ(f.State().left.frequency, 1000);
}

class FormPlay : public ::testing::Test {
protected:
    FormFixture f;
    void TearDown() override {
        if (!f.fake->Violations().empty()) ADD_FAILURE() << f.fake->Violations().front();
    }
};

TEST_F(FormPlay, TwoSecondPlay) {
    const SampleBuffer startup = f.State().bufferA;
    f.Play();
    ExpectPlaying(f);
    EXPECT_EQ(f.face.timers["Timer1"].interval, 2000);
    EXPECT_EQ(f.face.maximums["ProgressBar1"], 20);
    EXPECT_TRUE(f.face.enabled["WaveS1"]);
    EXPECT_EQ(f.fake->Writes().size(), std::size_t{2});
    EXPECT_EQ(f.State().bufferA, startup);  // the 440 Hz buffer of start-up goes out first

    for (int tick = 1; tick <= 25; ++tick) {
        f.form->TimerFired("Timer2");
        EXPECT_EQ(f.face.positions["ProgressBar1"], std::min(tick, 20));  // the bar stands full
    }
    f.form->TimerFired("Timer1");
    EXPECT_EQ(NotIdle(f), "");
    EXPECT_EQ(f.fake->ResetCalls(), 1);
    f.Pump();
    EXPECT_FALSE(f.fake->IsOpen());
    EXPECT_EQ(f.fake->CloseCalls(), 1);
    EXPECT_EQ(f.State().deviceHandle, DeviceHandle{0});
    EXPECT_TRUE(f.face.enabled["WaveS1"]);  // stays enabled from the first play on
}

TEST_F(FormPlay, PlayWhilePlayingAndTheEndTimerWhenIdleDoNothing) {
    f.form->TimerFired("Timer1");
    EXPECT_EQ(f.fake->ResetCalls(), 0);
    f.Play();
    f.form->Click("PlayBtn");  // the button is greyed; the handler checks as well
    f.Pump();
    EXPECT_EQ(f.fake->OpenCalls(), 1);
    EXPECT_EQ(f.fake->ResetCalls(), 0);
    EXPECT_EQ(f.face.maximums["ProgressBar1"], 20);
}

TEST_F(FormPlay, TimerSliderDuringAPlayRestartsTheEndTimer) {
    f.Play();
    const int starts = f.face.timers["Timer1"].starts;
    f.form->SliderMoved("TrackBar1", 5);
    EXPECT_EQ(f.face.timers["Timer1"].interval, 5000);
    EXPECT_TRUE(f.face.timers["Timer1"].armed);
    EXPECT_EQ(f.face.timers["Timer1"].starts, starts + 1);  // counts anew from the move
    EXPECT_EQ(f.face.maximums["ProgressBar1"], 20);          // set at the start, kept
    for (int tick = 1; tick <= 50; ++tick) f.form->TimerFired("Timer2");
    EXPECT_EQ(f.face.positions["ProgressBar1"], 20);
    f.EndPlay();
    EXPECT_EQ(NotIdle(f), "");
}

TEST_F(FormPlay, TimedButtonUsesTheEndTimersInterval) {
    const struct {
        const char* name;
        int trackBar;
        bool playedBefore;
        int maximum;
        int interval;
    } cases[] = {{"after creation", 0, false, 30, 3000},
                 {"after a two-second play", 0, true, 20, 2000},
                 {"after the slider moved", 7, true, 70, 7000}};
    for (const auto& c : cases) {
        FormFixture g;
        if (c.playedBefore) {
            g.Play();
            g.EndPlay();
        }
        if (c.trackBar) g.form->SliderMoved("TrackBar1", c.trackBar);
        g.form->Click("Button14");
        g.Pump();
        ExpectPlaying(g);
        EXPECT_EQ(g.face.maximums["ProgressBar1"], c.maximum) << c.name;
        EXPECT_EQ(g.face.timers["Timer1"].interval, c.interval) << c.name;
    }
}

// However a play ends, the controls come back; a later play starts as the first did.
TEST(FormPlayEnds, EveryWayBringsTheControlsBack) {
    const struct {
        const char* way;
        std::function<void(FormFixture&)> end;
    } ways[] = {
        {"timer", [](FormFixture& f) { f.EndPlay(); }},
        {"save", [](FormFixture& f) { f.form->Click("WaveS1"); }},
        {"lost device",
         [](FormFixture& f) {
             f.fake->LoseDevice();
             f.Pump();
         }},
        {"close", [](FormFixture& f) { f.form->FormClose(); }},
    };
    for (const auto& w : ways) {
        FormFixture f;
        f.Play();
        f.form->TimerFired("Timer2");
        w.end(f);
        EXPECT_EQ(NotIdle(f), "") << w.way;
        const int resets = f.fake->ResetCalls();
        const int stops = f.face.timers["Timer1"].stops + f.face.timers["Timer2"].stops;
        f.Pump();
        // The device's last notifications leave the disarmed timers alone.
        EXPECT_EQ(f.face.timers["Timer1"].stops + f.face.timers["Timer2"].stops, stops) << w.way;
        EXPECT_FALSE(f.fake->IsOpen()) << w.way;
        EXPECT_EQ(f.State().deviceHandle, DeviceHandle{0}) << w.way;
        if (std::string_view(w.way) == "close") {
            EXPECT_EQ(resets, 1);  // at once
            EXPECT_TRUE(f.State().stopping);
            continue;
        }
        if (std::string_view(w.way) == "save") f.face.AnswerSave(std::nullopt);
        f.Play();
        ExpectPlaying(f);
        EXPECT_TRUE(f.fake->Violations().empty()) << w.way;
    }
}

constexpr const char* kFailedWarning =
    "音源が対応できません！\n"
    "このコンピューターで音が出るかを確かめてから、もう一度ボタンを押してください。";

TEST(FormPlayEnds, AFailedOpenWarnsAndChangesNothingElse) {
    FormFixture f;
    f.fake->openResult = kOutputNoServer;
    f.Play();
    ASSERT_EQ(f.face.pending.size(), std::size_t{1});
    EXPECT_EQ(f.face.pending.front().text, kFailedWarning);
    EXPECT_EQ(f.face.pending.front().title, "警告");
    EXPECT_EQ(NotIdle(f), "");
    EXPECT_FALSE(f.form->Enabled("WaveS1"));
    EXPECT_TRUE(f.fake->Writes().empty());
    f.face.Acknowledge("warning");

    f.fake->openResult = kOutputOk;  // the next play tries again
    f.Play();
    ExpectPlaying(f);
}

constexpr const char* kLostWarning =
    "音源が使えなくなったため、音が止まりました。\n"
    "サウンドの設定と、スピーカーやヘッドホンの接続を確かめてください。";

// The warning says why the sound stopped, so only a loss that ends a play gives it: once a play
// has been stopped, the device may still go away while it closes, and nobody hears a change. A
// device lost before its open notice never sounded (a browser that keeps the sound from the
// page): that is a failed open, and nothing "stopped".
TEST(FormPlayEnds, ALostDeviceWarnsOnlyWhenItEndsAPlay) {
    const struct {
        const char* when;
        std::function<void(FormFixture&)> before;  // from a play whose device has opened
        const char* warning;
    } cases[] = {
        {"mid-play", [](FormFixture&) {}, kLostWarning},
        {"mid-play, after a refill", [](FormFixture& f) { f.fake->ReturnNext(); f.Pump(); }, kLostWarning},
        {"before the open notice", [](FormFixture& f) { f.queued.clear(); }, kFailedWarning},
        // What the last play's device did says nothing about this one's.
        {"before the open notice of a play after a whole one",
         [](FormFixture& f) {
             f.form->TimerFired("Timer1");
             f.Pump();
             f.form->Click("PlayBtn");
             f.queued.clear();
         },
         kFailedWarning},
        {"after the timer stopped it", [](FormFixture& f) { f.form->TimerFired("Timer1"); }, nullptr},
        {"after a save stopped it",
         [](FormFixture& f) {
             f.form->Click("WaveS1");
             f.face.AnswerSave(std::nullopt);
         },
         nullptr},
        {"after the window closed", [](FormFixture& f) { f.form->FormClose(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        FormFixture f;
        f.form->Click("PlayBtn");
        if (std::string_view(c.when) != "before the open notice") f.Pump();
        c.before(f);
        f.fake->LoseDevice();
        f.Pump();
        EXPECT_EQ(NotIdle(f), "");
        std::vector<std::string> warnings;
        for (const FakeFace::Dialog& d : f.face.pending)
            if (d.kind == "warning") warnings.push_back(d.text);
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_TRUE(f.fake->Violations().empty());
    }
}

void Change(FormFixture& f, const std::string& what) {
    if (what == "frequency")
        f.form->Click("Button2");
    else if (what == "volume")
        f.form->SliderMoved("LeftVolBar", 5);
    else
        f.form->Click("Button13");
}

std::vector<uint8_t> SaveNow(FormFixture& f, const std::string& name = "/tmp/tone.wav") {
    f.form->Click("WaveS1");
    f.face.AnswerSave(name);
    f.face.FinishStore();
    return DataOf(f.face.files.at(name));
}

// At 1000 Hz a buffer is no whole number of periods, so a stale buffer A never passes for a
// refilled one.
struct ThousandHertz : FormFixture {
    ThousandHertz() { SetThousandHertz(*this); }
    ~ThousandHertz() {
        if (!fake->Violations().empty()) ADD_FAILURE() << fake->Violations().front();
    }
};

// A setting changed before, during or after a play: once the play has ended, buffer A, the view
// and a saved file all carry the tone the controls show.
TEST(FormStaleTone, SavedToneFollowsTheControls) {
    for (const std::string change : {"frequency", "volume", "zoom"}) {
        for (const std::string when : {"before", "during", "after"}) {
            SCOPED_TRACE(change + " " + when + " a play");
            ThousandHertz f;
            TracePoints before;
            if (when == "before") {
                Change(f, change);
                before = f.State().mainTrace;
                EXPECT_EQ(before, TraceOfBufferA(f.State()));
            }
            f.PlayUntilBufferARefilled();
            if (when == "during") {
                const SampleBuffer held = f.State().bufferA;
                Change(f, change);
                // The device holds buffer A: the view shows it as last refilled, nothing refills it.
                EXPECT_EQ(f.State().bufferA, held);
                EXPECT_EQ(f.State().mainTrace, TraceOfBufferA(f.State()));
            }
            f.EndPlay();
            if (when == "after") Change(f, change);
            EXPECT_TRUE(f.State().bufferA == ControlsTone(f.State()));
            // Without a change while it played, the play leaves the view alone.
            EXPECT_EQ(f.State().mainTrace, when == "before" ? before : TraceOfBufferA(f.State()));
            EXPECT_EQ(SaveNow(f), BufferABytes(ControlsTone(f.State())));
        }
    }
}

// The save stops the play itself, with no event handled in between: the refresh after the reset
// must come before the file's bytes are taken.
TEST(FormStaleTone, ASaveStraightAfterAChangeDuringAPlayWritesTheNewTone) {
    ThousandHertz f;
    f.PlayUntilBufferARefilled();
    f.form->Click("Button2");  // 2000 Hz, while the device holds buffer A
    const std::vector<uint8_t> saved = SaveNow(f, "/tmp/now.wav");
    EXPECT_FALSE(f.State().playing);
    EXPECT_EQ(saved, BufferABytes(ControlsTone(f.State())));
    EXPECT_EQ(f.State().mainTrace, TraceOfBufferA(f.State()));
}

TEST(FormStaleTone, AChangeDuringAPlayThenALostDeviceLeavesTheViewOnTheControls) {
    ThousandHertz f;
    f.PlayUntilBufferARefilled();
    f.form->SliderMoved("LeftVolBar", 7);
    f.fake->LoseDevice();
    f.Pump();
    EXPECT_FALSE(f.State().playing);
    EXPECT_TRUE(f.State().bufferA == ControlsTone(f.State()));
    EXPECT_EQ(f.State().mainTrace, TraceOfBufferA(f.State()));
}

// A new play sends buffer A as the last play left it when nothing changed since, and the
// controls' tone when something changed while it played.
TEST(FormStaleTone, RestartSendsBufferA) {
    for (const bool changeDuringPlay : {false, true}) {
        SCOPED_TRACE(changeDuringPlay ? "change during the play" : "no change");
        ThousandHertz f;
        f.PlayUntilBufferARefilled();
        const SampleBuffer refilledWhilePlaying = f.State().bufferA;
        if (changeDuringPlay) f.form->Click("Button2");
        f.EndPlay();
        const SampleBuffer expected = changeDuringPlay ? ControlsTone(f.State()) : refilledWhilePlaying;
        EXPECT_TRUE(f.State().bufferA == expected);
        const std::size_t writes = f.fake->Writes().size();
        f.Play();
        ASSERT_GT(f.fake->Writes().size(), writes);
        const FakeAudioOutput::WriteRecord& first = f.fake->Writes()[writes];
        EXPECT_EQ(first.header->data, f.State().bufferA.data());
        const BufferHeader sent{const_cast<int16_t*>(expected.data()), static_cast<uint32_t>(kBufferBytes)};
        EXPECT_EQ(first.checksum, FakeAudioOutput::Checksum(sent));
    }
}

TEST_F(FormPlay, ChangesDuringAPlayReachTheNextRefill) {
    f.Play();
    const SampleBuffer playing = f.State().bufferA;
    f.form->Click("Button3");  // 540 Hz
    EXPECT_EQ(f.State().bufferA, playing);  // the device holds buffer A: not refilled
    ASSERT_TRUE(f.fake->ReturnNext());
    f.Pump();
    SampleBuffer expected(kBufferSamples);
    GeneratorState probe = f.State();
    int32_t l = f.State().left.phase;
    // Undo the refill's advance to recompute it from where it started.
    const int32_t step = ToneStep(probe, 540);
    l = static_cast<int32_t>((l - 44200LL * step % 14400 + 14400) % 14400);
    int32_t r = l;
    FillBuf(probe, expected, 0, l, 540);
    FillBuf(probe, expected, 1, r, 540);
    EXPECT_EQ(f.State().bufferA, expected);
}

}  // namespace
}  // namespace quarnel::testing
