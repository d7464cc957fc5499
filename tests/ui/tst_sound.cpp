// The window against a real, private PulseAudio server: what the null sink's monitor records
// is what was really played.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "BehaviourTable.h"
#include "SoundChecks.h"
#include "TeeOutput.h"
#include "WindowFixture.h"
#include "playback/pulse/PulseAudioOutput.h"
#include "tests/support/PrivatePulseServer.h"
#include "view/Trace.h"

using namespace quarnel;
using quarnel::support::FindPlayed;
using quarnel::support::PrivatePulseServer;
using namespace quarnel::testing;

const QString kNoDevice = TableText("deviceFailed");
const QString kDeviceLost = TableText("deviceLost");

class TstSound : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivatePulseServer> server;
    std::vector<int16_t> queued;
    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    std::shared_ptr<std::deque<std::optional<QString>>> fileNames;
    std::unique_ptr<TDualWaveGen> w;

    void MakeWindow() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted->log;
        fileNames = scripted->fileNames;
        w = std::make_unique<TDualWaveGen>(
            [this](NotificationPoster post) {
                return std::make_unique<TeeOutput>(std::make_unique<PulseAudioOutput>(std::move(post)),
                                                   &queued);
            },
            std::move(scripted));
    }
    void VerifyIdleControls() { QUARNEL_VERIFY_IDLE(*w); }

private slots:
    void init() {
        server = std::make_unique<PrivatePulseServer>();  // points this process at its socket
        queued.clear();
    }
    void cleanup() {
        w.reset();
        server.reset();
    }

    void twoSecondPlayIsRecordedBitForBit() {
        QVERIFY2(server->Start(), server->Log().c_str());
        MakeWindow();
        SetThousandHertz(*w);
        const SampleBuffer startup = w->form().State().bufferA;
        QVERIFY2(server->StartRecorder(), server->Log().c_str());

        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Progress(*w, "ProgressBar1")->value() >= 10, kHungMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w->form().State().playing, kHungMs);
        VerifyIdleControls();
        // The stream is gone once the device has closed; then its last sample reaches the
        // monitor, and a tenth of a second of silence after it.
        QTRY_COMPARE_WITH_TIMEOUT(w->form().State().deviceHandle, DeviceHandle{0}, kHungMs);
        QVERIFY2(WaitForSoundThenSilence(*server, 44100, 2 * 4410), "the end of the play was not recorded");
        const std::vector<int16_t> rec = server->StopRecorder();
        QVERIFY(dialogs->warnings.isEmpty());

        // Buffer A goes out first, exactly as start-up filled it, then buffer B and on.
        QVERIFY(queued.size() >= 2 * kBufferSamples);
        QVERIFY(std::equal(startup.begin(), startup.end(), queued.begin()));
        const auto start = FindPlayed(rec, startup, kSilentHead);
        QVERIFY2(start, "buffer A is not in the recording");
        const std::size_t end = EndOfSound(rec);
        const double seconds = static_cast<double>(end - *start) / 2 / 44100;
        qInfo("played %.3f s", seconds);
#if !defined(__SANITIZE_THREAD__) && !defined(QUARNEL_EMULATED)
        // Under the thread sanitizer or an emulator opening the stream alone takes a good part of
        // the two seconds the timer already counts, so only the bytes are checked there.
        QVERIFY2(std::fabs(seconds - 2.0) <= 0.1, qPrintable(QString::number(seconds)));
#endif
        // Everything heard after buffer A is what was queued after it: no sample missing or repeated.
        const std::size_t heard = end - *start;
        QVERIFY(heard <= queued.size());
        QVERIFY(std::equal(queued.begin() + kSilentHead, queued.begin() + static_cast<std::ptrdiff_t>(heard),
                           rec.begin() + static_cast<std::ptrdiff_t>(*start + kSilentHead)));
    }

    // A change about 1.3 s into a play, when buffer A has already come back and been refilled
    // once: after the play, the view and the file saved under the proposed name carry the new tone.
    void changeDuringAPlayReachesTheSavedFile() {
        QVERIFY2(server->Start(), server->Log().c_str());
        MakeWindow();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QTest::mouseClick(Button(*w, "Button1"), Qt::LeftButton);                              // 10440
        for (int i = 0; i < 3; ++i) QTest::mouseClick(Button(*w, "Button8"), Qt::LeftButton);  // 10410
        QCOMPARE(w->form().State().left.frequency, 10410);

        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Progress(*w, "ProgressBar1")->value() >= 13, kHungMs);
        QTest::mouseClick(Button(*w, "Button2"), Qt::LeftButton);  // 11410
        QTRY_VERIFY_WITH_TIMEOUT(!w->form().State().playing, kHungMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->form().State().deviceHandle, DeviceHandle{0}, kHungMs);

        fileNames->push_back(dir.filePath(QStringLiteral("11410Hz.wav")));
        Action(*w, "WaveS1")->trigger();
        QCOMPARE(QFileInfo(dialogs->proposed).fileName(), QStringLiteral("11410Hz.wav"));
        QVERIFY(dialogs->warnings.isEmpty());
        QFile file(dir.filePath(QStringLiteral("11410Hz.wav")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll().mid(44, 88400);

        QCOMPARE(ToneStep(w->form().State(), 11410), 3726);  // 11410.875 Hz
        const SampleBuffer tone = ControlsTone(w->form().State());
        QCOMPARE(data, QByteArray(reinterpret_cast<const char*>(tone.data()), 88400));
        QVERIFY(w->form().State().bufferA == tone);
        TracePoints main, shadow;
        ComputeTrace(tone, kViewWidth, kViewHeight, w->form().State().zoomMode, main, shadow);
        QCOMPARE(w->form().State().mainTrace, main);
    }

    void noServerWarnsAndTheNextPlaySounds() {
        MakeWindow();  // the server is not started yet
        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        QCOMPARE(dialogs->warnings, QStringList{kNoDevice});
        VerifyIdleControls();
        QVERIFY(!Action(*w, "WaveS1")->isEnabled());

        QVERIFY2(server->Start(), server->Log().c_str());
        QVERIFY2(server->StartRecorder(), server->Log().c_str());
        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        QVERIFY(w->form().State().playing);
        QVERIFY2(WaitForSound(*server, 44100 + 1), "the second play was not heard");
        w->form().TimerFired("Timer1");
        QTRY_COMPARE_WITH_TIMEOUT(w->form().State().deviceHandle, DeviceHandle{0}, kHungMs);
        const std::vector<int16_t> rec = server->StopRecorder();
        QVERIFY(std::count_if(rec.begin(), rec.end(), [](int16_t s) { return s != 0; }) > 44100);
        QCOMPARE(dialogs->warnings.size(), 1);
    }

    // The sound stops with the close; destroying the window then ends the device's thread
    // before the buffers go (the sanitizer builds would see a late read).
    void closingWhilePlayingStopsTheSound() {
        QVERIFY2(server->Start(), server->Log().c_str());
        MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        SetThousandHertz(*w);
        QVERIFY2(server->StartRecorder(), server->Log().c_str());
        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        // A quarter of a second of the play has been heard; close long before buffer A ends.
        QVERIFY2(WaitForSound(*server, 2 * 44100 / 4), "the play was not heard");
        w->close();
        w.reset();
        const bool stopped = WaitForSoundThenSilence(*server, 2 * 44100 / 4, 2 * 4410 * 3);
        const std::vector<int16_t> rec = server->StopRecorder();
        // Say whether the recording stalled or the sound went on.
        QVERIFY2(stopped,
                 qPrintable(
                     QStringLiteral("the sound did not stop after the close: %1 s recorded, sound up to %2 s")
                         .arg(static_cast<double>(rec.size()) / 2 / 44100, 0, 'f', 3)
                         .arg(static_cast<double>(EndOfSound(rec)) / 2 / 44100, 0, 'f', 3)));
        const auto start = FindPlayed(rec, std::span(queued).first(2 * 44100 / 4), kSilentHead);  // 0.25 s
        QVERIFY(start);
        const double seconds = static_cast<double>(EndOfSound(rec) - *start) / 2 / 44100;
        qInfo("sounded %.3f s of a play closed once a quarter of a second was heard", seconds);
        QVERIFY2(seconds < 0.75, qPrintable(QString::number(seconds)));
    }

    // The user is told why the sound stopped, once; a server that goes away after a play has
    // ended stopped nothing and says nothing.
    void serverKilledMidPlay() {
        QVERIFY2(server->Start(), server->Log().c_str());
        MakeWindow();
        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        // Mid-play: the device has opened and both buffers are queued.
        QTRY_VERIFY_WITH_TIMEOUT(queued.size() >= 2 * kBufferSamples, kHungMs);
        QVERIFY(w->form().State().playing);
        server->Kill();
        QTRY_VERIFY_WITH_TIMEOUT(!w->form().State().playing, kHungMs);
        VerifyIdleControls();
        QTRY_COMPARE_WITH_TIMEOUT(w->form().State().deviceHandle, DeviceHandle{0}, kHungMs);
        QCOMPARE(dialogs->warnings, QStringList{kDeviceLost});

        QVERIFY2(server->Start(), server->Log().c_str());  // and the next play tries again
        QTest::mouseClick(Button(*w, "PlayBtn"), Qt::LeftButton);
        QVERIFY(w->form().State().playing);
        QTRY_VERIFY_WITH_TIMEOUT(queued.size() >= 4 * kBufferSamples, kHungMs);
        w->form().TimerFired("Timer1");  // a normal end, then the server goes
        server->Kill();
        QTRY_COMPARE_WITH_TIMEOUT(w->form().State().deviceHandle, DeviceHandle{0}, kHungMs);
        QTest::qWait(200);  // for any late notice of the dead server
        QCOMPARE(dialogs->warnings, QStringList{kDeviceLost});
        VerifyIdleControls();
    }
};

QTEST_MAIN(TstSound)
#include "tst_sound.moc"
