// Random events against the real window on the fake output, with the invariants checked
// after each one. QUARNEL_SOAK_SEED and QUARNEL_SOAK_EVENTS override the defaults.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <random>
#include <vector>

#include "WindowFixture.h"
#include "tests/support/DigitControls.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

uint64_t EnvOr(const char* name, uint64_t fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const uint64_t n = v.toULongLong(&ok);
    return ok ? n : fallback;
}

}  // namespace

class TstSoak : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::WindowFixture> f;
    TDualWaveGen* w = nullptr;
    FakeAudioOutput* fake = nullptr;
    bool everStarted = false;

    // Returns a description of the first broken invariant, or an empty string.
    QString Check() {
        const GeneratorState& s = w->form().State();
        const std::array<QLabel*, 5> labels = {Label(*w, "Label1"), Label(*w, "Label2"), Label(*w, "Label3"),
                                               Label(*w, "Label4"), Label(*w, "Label6")};
        int32_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            if (s.digitValues[i] < 0 || s.digitValues[i] > 9) return QStringLiteral("digit out of range");
            if (labels[i]->text() != QString::number(s.digitValues[i]))
                return QStringLiteral("label differs from digit");
            value = value * 10 + s.digitValues[i];
        }
        if (s.left.frequency != value) return QStringLiteral("frequency differs from the digits");
        if (value < 35 || value > 20000) return QStringLiteral("frequency out of range");
        if (s.left.frequency != s.right.frequency || s.left.amplitude != s.right.amplitude)
            return QStringLiteral("channels differ");
        for (int32_t p : {s.left.phase, s.right.phase})
            if (p < 0 || p >= s.tableSize) return QStringLiteral("phase outside the table");
        if (!fake->Violations().empty()) return QString::fromStdString(fake->Violations().front());
        if (s.playing) {
            if (s.stopping) return QStringLiteral("playing and stopping at once");
            if (!fake->IsOpen() || s.deviceHandle != fake->OpenHandle())
                return QStringLiteral("playing without the device open");
            // Streaming: both buffers are with the device or on their way back.
            const bool opened = fake->Writes().size() > 0 && fake->Writes().back().handle == s.deviceHandle;
            if (opened) {
                std::size_t returning = 0;
                for (const auto& n : f->held)
                    returning += n.event == DeviceEvent::Done && n.handle == s.deviceHandle;
                if (fake->Queue().size() + returning != 2) return QStringLiteral("a buffer went missing");
            }
            if (Button(*w, "PlayBtn")->isEnabled() || Button(*w, "Button14")->isEnabled())
                return QStringLiteral("play enabled while playing");
        } else {
            if (const QString why = NotIdle(*w); !why.isEmpty())
                return QStringLiteral("after playing: ") + why;
        }
        if (fake->IsOpen() && s.deviceHandle != fake->OpenHandle())
            return QStringLiteral("handle differs from the device");
        if (Action(*w, "WaveS1")->isEnabled() != everStarted) return QStringLiteral("save item state wrong");
        if (Progress(*w, "ProgressBar1")->value() > Progress(*w, "ProgressBar1")->maximum())
            return QStringLiteral("bar past its maximum");
        return {};
    }

private slots:
    void randomEvents() {
        const uint64_t seed = EnvOr("QUARNEL_SOAK_SEED", 20261224);
        const uint64_t events = EnvOr("QUARNEL_SOAK_EVENTS", 100000);
        qInfo("soak: seed %llu, %llu events", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(events));
        std::mt19937_64 rng(seed);
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        f = std::make_unique<testing::WindowFixture>(true);
        w = f->w.get();
        fake = f->fake;

        // The digits' buttons, raising then lowering, then the zoom's.
        std::vector<QPushButton*> buttons;
        for (int step : {+1, -1})
            for (const char* name : support::DigitButtons(step)) buttons.push_back(Button(*w, name));
        for (const char* name : {"Button11", "Button12", "Button13"}) buttons.push_back(Button(*w, name));
        QString last;
        for (uint64_t i = 0; i < events; ++i) {
            const int kind = pick(100);
            if (kind < 40) {
                buttons[static_cast<std::size_t>(pick(13))]->click();
                last = QStringLiteral("button");
            } else if (kind < 45) {
                Slider(*w, "LeftVolBar")->setValue(pick(11));
                last = QStringLiteral("volume");
            } else if (kind < 48) {
                Slider(*w, "TrackBar1")->setValue(1 + pick(11));
                last = QStringLiteral("timer bar");
            } else if (kind < 53) {
                fake->openResult = pick(10) == 0 ? kOutputNoServer : kOutputOk;
                QPushButton* b = pick(4) == 0 ? Button(*w, "Button14") : Button(*w, "PlayBtn");
                const bool enabled = b->isEnabled();
                b->click();
                everStarted |= enabled && fake->openResult == kOutputOk;
                last = QStringLiteral("play");
            } else if (kind < 54) {
                if (Timer(*w, "Timer1")->isActive()) w->form().TimerFired("Timer1");
                last = QStringLiteral("Timer1 tick");
            } else if (kind < 62) {
                if (Timer(*w, "Timer2")->isActive()) w->form().TimerFired("Timer2");
                last = QStringLiteral("Timer2 tick");
            } else if (kind < 64) {
                static const char* names[] = {"a", "b.wav", "c.WAV", "d.wav.txt", "e.wav"};
                if (pick(3) == 0)
                    f->fileNames->push_back(std::nullopt);
                else
                    f->fileNames->push_back(dir.filePath(QString::fromLatin1(names[pick(5)])));
                *f->answerYes = pick(2) == 0;
                Action(*w, "WaveS1")->trigger();
                f->fileNames->clear();
                last = QStringLiteral("save");
            } else if (kind < 80) {
                fake->ReturnNext();
                last = QStringLiteral("device returns a buffer");
            } else if (kind < 81) {
                fake->LoseDevice();
                last = QStringLiteral("device lost");
            } else {
                f->DeliverOne();
                last = QStringLiteral("notification delivered");
            }
            const QString broken = Check();
            if (!broken.isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("seed %1, event %2 (%3): %4").arg(seed).arg(i).arg(last, broken)));
        }
        qInfo("soak: %d opens, %zu buffers queued, %d resets, %lld warnings, %lld files saved",
              fake->OpenCalls(), fake->Writes().size(), fake->ResetCalls(),
              static_cast<long long>(f->dialogs->warnings.size()),
              static_cast<long long>(QDir(dir.path()).entryList(QDir::Files).size()));
        QVERIFY(fake->Writes().size() > events / 100);  // the run really streamed

        // Closing the window stops whatever plays; the device ends before the buffers go.
        w->close();
        QVERIFY(!w->form().State().playing);
        f.reset();
    }
};

QTEST_MAIN(TstSoak)
#include "tst_soak.moc"
