// Long streaming through the window to a private PulseAudio server, checked against the
// recording of its null sink.
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <random>
#include <vector>

#include "SoundChecks.h"
#include "TeeOutput.h"
#include "WindowFixture.h"
#include "playback/pulse/PulseAudioOutput.h"
#include "tests/support/FormTestSeam.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/DigitControls.h"

using namespace quarnel;
using quarnel::support::FindPlayed;
using quarnel::support::PrivatePulseServer;
using namespace quarnel::testing;

namespace {

long RssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

class TstLongStream : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivatePulseServer> server;
    std::vector<int16_t> queued;
    TeeOutput* tee = nullptr;
    std::unique_ptr<TDualWaveGen> w;

    void MakeWindow(bool keepCopies) {
        w = std::make_unique<TDualWaveGen>(
            [this, keepCopies](NotificationPoster post) {
                auto out = std::make_unique<TeeOutput>(std::make_unique<PulseAudioOutput>(std::move(post)),
                                                       keepCopies ? &queued : nullptr);
                tee = out.get();
                return out;
            },
            std::make_unique<ScriptedDialogs>());
    }

private slots:
    void init() {
        server = std::make_unique<PrivatePulseServer>();
        QVERIFY2(server->Start(), server->Log().c_str());
        queued.clear();
    }
    void cleanup() {
        w.reset();
        server.reset();
    }

    // One minute at 1000 Hz: the recording is one unbroken wave, and memory stays flat.
    void oneMinuteConstant() {
        MakeWindow(false);
        SetThousandHertz(*w);
        const int32_t phase0 = w->form().State().left.phase;
        FormTestSeam::ToneChange(w->form());  // buffer A from phase0
        const SampleBuffer first = w->form().State().bufferA;
        QVERIFY2(server->StartRecorder(), server->Log().c_str());

        FormTestSeam::StartUntimed(w->form());
        QVERIFY(w->form().State().playing);
        QTest::qWait(10000);
        const long rssEarly = RssKiB();
        QTest::qWait(50000);
        const long rssLate = RssKiB();
        FormTestSeam::Stop(w->form());
        QTest::qWait(400);
        const std::vector<int16_t> rec = server->StopRecorder();
        qInfo("resident memory %ld KiB after 10 s, %ld KiB after 60 s; %d buffers queued", rssEarly, rssLate,
              tee->writes);
        QVERIFY2(rssLate - rssEarly < 1024, "memory grows while streaming");

        const auto start = FindPlayed(rec, first, kSilentHead);
        QVERIFY2(start, "buffer A is not in the recording");
        const std::size_t end = EndOfSound(rec);
        QVERIFY((end - *start) / 2 > 59 * 44100);
        // The same wave, sample for sample, from the first buffer to the last.
        const GeneratorState& s = w->form().State();
        const int32_t step = ToneStep(s, 1000);
        int32_t phase = phase0;
        for (std::size_t i = *start; i + 1 < end; i += 2) {
            const auto expected =
                static_cast<int16_t>(32767.0L * 0.2L * static_cast<long double>(s.sineTable[phase]));
            if (i >= *start + kSilentHead && (rec[i] != expected || rec[i + 1] != expected))
                QFAIL(qPrintable(QStringLiteral("frame %1 differs").arg((i - *start) / 2)));
            phase = (phase + step) % 14400;
        }
    }

    // Frequency and volume change every 200 ms while streaming: the recording is exactly the
    // buffers in the order they were queued, and each refill uses the settings of its moment.
    void changesWhileStreaming() {
        MakeWindow(true);
        SetThousandHertz(*w);
        int refillsChecked = 0;
        tee->onWrite = [&](const BufferHeader& h) {
            const GeneratorState& s = w->form().State();
            if (h.data == s.bufferA.data() && tee->writes == 0) return;  // buffer A as last filled
            // The phase has just moved on by one buffer at the current settings; step back.
            GeneratorState probe;
            probe.sineTable = s.sineTable;
            probe.tableSize = s.tableSize;
            probe.sampleRate = s.sampleRate;
            probe.left = s.left;
            probe.right = s.right;
            const int32_t step = ToneStep(s, s.left.frequency);
            int32_t p = static_cast<int32_t>(((s.left.phase - 44200LL * step) % 14400 + 14400) % 14400);
            int32_t r = p;
            SampleBuffer expected(kBufferSamples);
            FillBuf(probe, expected, 0, p, s.left.frequency);
            FillBuf(probe, expected, 1, r, s.right.frequency);
            QVERIFY(std::equal(expected.begin(), expected.end(), h.data));
            ++refillsChecked;
        };
        QVERIFY2(server->StartRecorder(), server->Log().c_str());

        std::mt19937 rng(20261224);
        std::vector<QPushButton*> digits;  // raising, then lowering
        for (int step : {+1, -1})
            for (const char* name : support::DigitButtons(step)) digits.push_back(Button(*w, name));
        QTimer changes;
        connect(&changes, &QTimer::timeout, [&] {
            if (rng() % 2)
                digits[rng() % digits.size()]->click();
            else
                Slider(*w, "LeftVolBar")
                    ->setValue(
                        static_cast<int>(1 + rng() % 10));  // never silent: silence would end the comparison
        });
        FormTestSeam::StartUntimed(w->form());
        changes.start(200);
        QTest::qWait(10000);
        changes.stop();
        FormTestSeam::Stop(w->form());
        QTest::qWait(400);
        const std::vector<int16_t> rec = server->StopRecorder();
        QVERIFY(refillsChecked >= 9);

        const auto start = FindPlayed(rec, std::span(queued).first(kBufferSamples), kSilentHead);
        QVERIFY2(start, "buffer A is not in the recording");
        const std::size_t heard = EndOfSound(rec) - *start;
        qInfo("heard %.3f s of %zu queued buffers", static_cast<double>(heard) / 2 / 44100,
              queued.size() / kBufferSamples);
        QVERIFY(heard / 2 > 9 * 44100);
        QVERIFY(heard <= queued.size());
        const auto [q, r] =
            std::mismatch(queued.begin() + kSilentHead, queued.begin() + static_cast<std::ptrdiff_t>(heard),
                          rec.begin() + static_cast<std::ptrdiff_t>(*start + kSilentHead));
        const auto at = q - queued.begin();
        if (at != static_cast<std::ptrdiff_t>(heard))
            QFAIL(qPrintable(QStringLiteral("sample %1 (buffer %2, frame %3): queued %4, heard %5")
                                 .arg(at)
                                 .arg(at / static_cast<std::ptrdiff_t>(kBufferSamples))
                                 .arg(at % static_cast<std::ptrdiff_t>(kBufferSamples) / 2)
                                 .arg(*q)
                                 .arg(*r)));
    }
};

QTEST_MAIN(TstLongStream)
#include "tst_longstream.moc"
