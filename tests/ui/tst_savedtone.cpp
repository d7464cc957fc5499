#include <QAction>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "SoundChecks.h"
#include "WindowFixture.h"
#include "view/Trace.h"

using namespace quarnel;
using namespace quarnel::testing;

// A setting changed before, during or after a play: once the play has ended, buffer A, the view
// and a saved file all carry the tone the controls show.
class TstSavedTone : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<QTemporaryDir> dir;
    TDualWaveGen* w() { return f->w.get(); }

    // A play in which buffer A has come back once and been refilled, as one second into a play.
    void PlayUntilBufferARefilled() {
        QTest::mouseClick(Button(*w(), "PlayBtn"), Qt::LeftButton);
        f->Pump();
        QVERIFY(w()->State().playing);
        QVERIFY(f->fake->ReturnNext());
        f->Pump();
    }
    void EndPlay() {
        w()->Timer1Timer();
        f->Pump();
        QVERIFY(!f->fake->IsOpen());
    }
    TracePoints TraceOfBufferA() {
        TracePoints main, shadow;
        ComputeTrace(w()->State().bufferA, kViewWidth, kViewHeight, w()->State().zoomMode, main, shadow);
        return main;
    }

private slots:
    void init() {
        f = std::make_unique<WindowFixture>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // At 1000 Hz a buffer is no whole number of periods, so a stale buffer A never passes
        // for a refilled one.
        SetThousandHertz(*w());
    }
    void cleanup() {
        if (f->fake && !f->fake->Violations().empty()) QFAIL(f->fake->Violations().front().c_str());
        f.reset();
        dir.reset();
    }

    void savedToneFollowsTheControls_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("when");
        for (const char* change : {"frequency", "volume", "zoom"})
            for (const char* when : {"before", "during", "after"})
                QTest::addRow("%s %s a play", change, when) << change << when;
    }
    void savedToneFollowsTheControls() {
        QFETCH(QString, change);
        QFETCH(QString, when);
        auto makeChange = [&] {
            if (change == QLatin1String("frequency"))
                QTest::mouseClick(Button(*w(), "Button2"), Qt::LeftButton);
            else if (change == QLatin1String("volume"))
                Slider(*w(), "LeftVolBar")->setValue(5);
            else
                QTest::mouseClick(Button(*w(), "Button13"), Qt::LeftButton);
        };

        TracePoints before;
        if (when == QLatin1String("before")) {
            makeChange();
            before = w()->State().mainTrace;
            QCOMPARE(before, TraceOfBufferA());
        }
        PlayUntilBufferARefilled();
        if (when == QLatin1String("during")) {
            const SampleBuffer held = w()->State().bufferA;
            makeChange();
            // The device holds buffer A: the view shows it as last refilled, nothing refills it.
            QCOMPARE(w()->State().bufferA, held);
            QCOMPARE(w()->State().mainTrace, TraceOfBufferA());
        }
        EndPlay();
        if (when == QLatin1String("after")) makeChange();

        QVERIFY(w()->State().bufferA == ControlsTone(w()->State()));
        // Without a change while it played, the play leaves the view alone: buffer A was refilled
        // with the same settings, so the trace still shows the controls' tone.
        QCOMPARE(w()->State().mainTrace, when == QLatin1String("before") ? before : TraceOfBufferA());

        f->fileNames->push_back(dir->filePath(QStringLiteral("tone.wav")));
        Action(*w(), "WaveS1")->trigger();
        QCOMPARE(QFileInfo(f->dialogs->proposed).fileName(),
                 QStringLiteral("%1Hz.wav").arg(w()->State().left.frequency));
        QFile file(dir->filePath(QStringLiteral("tone.wav")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const SampleBuffer tone = ControlsTone(w()->State());
        QCOMPARE(file.readAll().mid(44, 88400),
                 QByteArray(reinterpret_cast<const char*>(tone.data()), 88400));
    }

    // A new play sends buffer A as the last play left it when nothing changed since, and the
    // controls' tone when something changed while it played.
    void restartSendsBufferA_data() {
        QTest::addColumn<bool>("changeDuringPlay");
        QTest::newRow("no change") << false;
        QTest::newRow("change during the play") << true;
    }
    void restartSendsBufferA() {
        QFETCH(bool, changeDuringPlay);
        PlayUntilBufferARefilled();
        const SampleBuffer refilledWhilePlaying = w()->State().bufferA;
        if (changeDuringPlay) QTest::mouseClick(Button(*w(), "Button2"), Qt::LeftButton);
        EndPlay();
        const SampleBuffer expected = changeDuringPlay ? ControlsTone(w()->State()) : refilledWhilePlaying;
        QVERIFY(w()->State().bufferA == expected);

        const std::size_t writes = f->fake->Writes().size();
        QTest::mouseClick(Button(*w(), "PlayBtn"), Qt::LeftButton);
        f->Pump();
        QVERIFY(f->fake->Writes().size() > writes);
        const FakeAudioOutput::WriteRecord& first = f->fake->Writes()[writes];
        QCOMPARE(first.header->data, w()->State().bufferA.data());
        const BufferHeader sent{const_cast<int16_t*>(expected.data()), static_cast<uint32_t>(kBufferBytes),
                                0};
        QCOMPARE(first.checksum, FakeAudioOutput::Checksum(sent));
    }
};

QTEST_MAIN(TstSavedTone)
#include "tst_savedtone.moc"
