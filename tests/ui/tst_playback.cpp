#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include "WindowFixture.h"

using namespace quarnel;
using namespace quarnel::testing;

class TstPlayback : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    TDualWaveGen* w() { return f->w.get(); }

    // Idle: the mended rule holds whatever ended the play.
    void VerifyIdleControls() { QUARNEL_VERIFY_IDLE(*w()); }
    void VerifyPlayingControls() {
        QVERIFY(w()->State().playing);
        QVERIFY(!Button(*w(), "PlayBtn")->isEnabled());
        QVERIFY(!Button(*w(), "Button14")->isEnabled());
        QVERIFY(Timer(*w(), "Timer1")->isActive());
        QVERIFY(Timer(*w(), "Timer2")->isActive());
    }
    void Play() {
        QTest::mouseClick(Button(*w(), "PlayBtn"), Qt::LeftButton);
        f->Pump();
    }

private slots:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() {
        if (f->fake && !f->fake->Violations().empty()) QFAIL(f->fake->Violations().front().c_str());
        f.reset();
    }

    void twoSecondPlay() {
        const SampleBuffer startup = w()->State().bufferA;
        Play();
        VerifyPlayingControls();
        QCOMPARE(Timer(*w(), "Timer1")->interval(), 2000);
        QCOMPARE(Progress(*w(), "ProgressBar1")->maximum(), 20);
        QVERIFY(Action(*w(), "WaveS1")->isEnabled());
        QCOMPARE(f->fake->Writes().size(), size_t{2});
        QCOMPARE(w()->State().bufferA, startup);  // the 440 Hz buffer of start-up goes out first

        for (int tick = 1; tick <= 25; ++tick) {
            w()->Timer2Timer();
            QCOMPARE(Progress(*w(), "ProgressBar1")->value(),
                     std::min(tick, 20));  // the bar stands full, not empty
        }
        w()->Timer1Timer();
        VerifyIdleControls();
        QCOMPARE(f->fake->ResetCalls(), 1);
        f->Pump();
        QVERIFY(!f->fake->IsOpen());
        QCOMPARE(f->fake->CloseCalls(), 1);
        QCOMPARE(w()->State().deviceHandle, DeviceHandle{0});
        QVERIFY(Action(*w(), "WaveS1")->isEnabled());  // stays enabled from the first play on

        Play();  // and the next play starts again
        VerifyPlayingControls();
    }

    void playWhilePlayingDoesNothing() {
        Play();
        w()->PlayBtnClick();
        w()->Button14Click();
        QCOMPARE(f->fake->OpenCalls(), 1);
        QCOMPARE(f->fake->ResetCalls(), 0);
        QCOMPARE(Progress(*w(), "ProgressBar1")->maximum(), 20);
    }

    void timer1TickWhenIdleDoesNothing() {
        w()->Timer1Timer();
        VerifyIdleControls();
        QCOMPARE(f->fake->ResetCalls(), 0);
    }

    void trackBarDuringPlayRestartsTheEndTimer() {
        Play();
        Slider(*w(), "TrackBar1")->setValue(5);
        QCOMPARE(Timer(*w(), "Timer1")->interval(), 5000);
        QVERIFY(Timer(*w(), "Timer1")->isActive());
        QVERIFY(Timer(*w(), "Timer1")->remainingTime() > 4000);
        QCOMPARE(Progress(*w(), "ProgressBar1")->maximum(), 20);  // set at the start, kept
    }

    void timedButtonUsesTheTimersInterval_data() {
        QTest::addColumn<int>("trackBar");       // 0: not moved
        QTest::addColumn<bool>("playedBefore");  // a two-second play first
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("interval");
        QTest::newRow("after creation") << 0 << false << 30 << 3000;
        QTest::newRow("after a two-second play") << 0 << true << 20 << 2000;
        QTest::newRow("after the track bar moved") << 7 << true << 70 << 7000;
    }
    void timedButtonUsesTheTimersInterval() {
        QFETCH(int, trackBar);
        QFETCH(bool, playedBefore);
        QFETCH(int, maximum);
        QFETCH(int, interval);
        if (playedBefore) {
            Play();
            w()->Timer1Timer();
            f->Pump();
        }
        if (trackBar) Slider(*w(), "TrackBar1")->setValue(trackBar);
        Button(*w(), "Button14")->setVisible(true);
        QTest::mouseClick(Button(*w(), "Button14"), Qt::LeftButton);
        f->Pump();
        VerifyPlayingControls();
        QCOMPARE(Progress(*w(), "ProgressBar1")->maximum(), maximum);
        QCOMPARE(Timer(*w(), "Timer1")->interval(), interval);
    }

    void failedOpenWarnsAndRestoresTheControls() {
        f->fake->openResult = kOutputNoServer;
        Play();
        QCOMPARE(f->dialogs->warnings, QStringList{QStringLiteral("音源が対応できません！")});
        VerifyIdleControls();
        QVERIFY(!Action(*w(), "WaveS1")->isEnabled());
        QVERIFY(f->fake->Writes().empty());

        f->fake->openResult = kOutputOk;  // the next play tries again
        Play();
        VerifyPlayingControls();
    }

    void lostDeviceRestoresTheControls() {
        Play();
        w()->Timer2Timer();
        f->fake->LoseDevice();
        f->Pump();
        VerifyIdleControls();
        QVERIFY(!f->fake->IsOpen());
        QCOMPARE(w()->State().deviceHandle, DeviceHandle{0});
        Play();
        VerifyPlayingControls();
    }

    void changesDuringAPlayReachTheNextRefill() {
        Play();
        const SampleBuffer playing = w()->State().bufferA;
        QTest::mouseClick(Button(*w(), "Button3"), Qt::LeftButton);  // 540 Hz
        QCOMPARE(w()->State().bufferA, playing);  // the device holds buffer A: not refilled
        QVERIFY(f->fake->ReturnNext());
        f->Pump();
        SampleBuffer expected(kBufferSamples);
        GeneratorState probe = w()->State();
        int32_t l = w()->State().left.phase, r = w()->State().right.phase;
        // Undo the refill's advance to recompute it from where it started.
        const int32_t step = ToneStep(probe, 540);
        l = static_cast<int32_t>((l - 44200LL * step % 14400 + 14400) % 14400);
        r = l;
        FillBuf(probe, expected, 0, l, 540);
        FillBuf(probe, expected, 1, r, 540);
        QCOMPARE(w()->State().bufferA, expected);
    }

    void closingWhilePlayingStopsAtOnce() {
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
        Play();
        w()->close();
        QCOMPARE(f->fake->ResetCalls(), 1);
        QVERIFY(!w()->State().playing);
        QVERIFY(w()->State().stopping);
        VerifyIdleControls();
    }
};

QTEST_MAIN(TstPlayback)
#include "tst_playback.moc"
