#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "Controls.h"
#include "form/Layout.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/DigitControls.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"
#include "ui/WGenForm.h"
#include "view/Trace.h"

using namespace quarnel;
using namespace quarnel::testing;

class TstWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TDualWaveGen> w;
    FakeAudioOutput* fake = nullptr;

    QList<int> Digits() const {
        QList<int> d;
        for (const char* name : support::DigitLabels()) d << Label(*w, name)->text().toInt();
        return d;
    }
    QPushButton* Up(int i) const {
        return Button(*w, support::DigitButtons(+1)[static_cast<std::size_t>(i)]);
    }
    QPushButton* Down(int i) const {
        return Button(*w, support::DigitButtons(-1)[static_cast<std::size_t>(i)]);
    }
    // Walks each digit to its target with the real buttons, left to right.
    void Reach(const QList<int>& target) {
        for (int i = 0; i < 5; ++i) {
            while (Digits()[i] < target[i]) QTest::mouseClick(Up(i), Qt::LeftButton);
            while (Digits()[i] > target[i]) QTest::mouseClick(Down(i), Qt::LeftButton);
        }
        QCOMPARE(Digits(), target);
    }
    QImage View() const { return Widget(*w, "PaintBox1")->grab().toImage(); }

private slots:
    void initTestCase() { InstallFontFallbacks(); }

    void init() {
        w = std::make_unique<TDualWaveGen>(
            [this](NotificationPoster post) {
                auto out = std::make_unique<FakeAudioOutput>(std::move(post));
                fake = out.get();
                return out;
            },
            nullptr);
    }
    void cleanup() { w.reset(); }

    // Under each Japanese font a desktop may substitute, no label clips its text: the digits,
    // "Hz", the scale marks and every caption of the zoom box.
    void labelsFitTheirText_data() {
        QTest::addColumn<QString>("family");
        for (const char* family : {"IPAPGothic", "VL PGothic", "Noto Sans CJK JP"})
            QTest::newRow(family) << family;
    }
    void labelsFitTheirText() {
        QFETCH(QString, family);
        if (family == QLatin1String("Noto Sans CJK JP") && !QFontDatabase::families().contains(family))
            QSKIP("Noto Sans CJK JP is not installed here");
        QVERIFY2(QFontDatabase::families().contains(family), "scripts/deps installs it");
        const QString designed = QString::fromUtf8(kWindowFont);
        const QStringList before = QFont::substitutes(designed);
        QFont::removeSubstitutions(designed);
        QFont::insertSubstitution(designed, family);
        TDualWaveGen win(
            [](NotificationPoster post) { return std::make_unique<FakeAudioOutput>(std::move(post)); });
        QCOMPARE(QFontInfo(Label(win, "Label5")->font()).family(), family);
        for (QLabel* l : win.findChildren<QLabel*>()) {
            QStringList texts{l->text()};
            if (l->objectName() == QLatin1String("Label10"))
                texts = {QStringLiteral("1/4 x"), QStringLiteral("1 x"), QStringLiteral("4 x")};
            for (const QString& t : texts)
                QVERIFY2(l->fontMetrics().horizontalAdvance(t) <= l->width(),
                         qPrintable(QStringLiteral("%1 \"%2\": %3 > %4")
                                        .arg(l->objectName(), t)
                                        .arg(l->fontMetrics().horizontalAdvance(t))
                                        .arg(l->width())));
        }
        QFont::removeSubstitutions(designed);
        QFont::insertSubstitutions(designed, before);
    }

    void startState() {
        QCOMPARE(Digits(), (QList<int>{0, 0, 4, 4, 0}));
        QCOMPARE(Label(*w, "Label10")->text(), QStringLiteral("1 x"));
        QCOMPARE(Slider(*w, "LeftVolBar")->value(), 2);
        QCOMPARE(Slider(*w, "TrackBar1")->value(), 2);
        QCOMPARE(Progress(*w, "ProgressBar1")->value(), 0);
        QCOMPARE(Progress(*w, "ProgressBar1")->maximum(), 30);
        QCOMPARE(Action(*w, "WaveS1")->text(), QStringLiteral("Wave 保存(&S)"));
        QVERIFY(!Action(*w, "WaveS1")->isEnabled());
        QVERIFY(!Action(*w, "N3")->isVisible());
        QVERIFY(!Button(*w, "Button14")->isVisibleTo(w.get()));
        QVERIFY(!Timer(*w, "Timer1")->isActive());
        QCOMPARE(Timer(*w, "Timer1")->interval(), 3000);
        QCOMPARE(w->windowTitle(), QString::fromUtf8("正弦波発信器\u3000Quarnel"));
        QCOMPARE(w->form().State().left.frequency, 440);
        QCOMPARE(w->form().State().mainTrace[1], (TracePoint{1, 164}));

        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->centralWidget()->size(), QSize(633, 561));
        QCOMPARE(w->centralWidget()->y(), w->menuBar()->height());
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    // Every control of the table, where the table puts it.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("widest");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("bold");
        for (const ControlSpec& c : WindowLayout())
            QTest::addRow("%s", c.name)
                << QString::fromLatin1(c.name)
                << QRect(c.geometry.left, c.geometry.top, c.geometry.width, c.geometry.height)
                << QString::fromLatin1(c.parent) << QString::fromUtf8(c.widest) << c.fontPixels << c.bold;
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, parent);
        QFETCH(QString, widest);
        QFETCH(int, fontPixels);
        QFETCH(bool, bold);
        auto* c = w->findChild<QWidget*>(name);
        QVERIFY(c);
        // The digits' bold 16 px, the zoom box's 13 px; the others the window's font.
        if (fontPixels != 0) {
            QCOMPARE(c->font().pixelSize(), fontPixels);
            QCOMPARE(c->font().bold(), bold);
        }
        if (auto* l = qobject_cast<QLabel*>(c)) {
            // A label keeps its place and height and widens only as far as its widest text needs.
            if (widest.isEmpty()) widest = l->text();
            QCOMPARE(l->pos(), geometry.topLeft());
            QCOMPARE(l->height(), geometry.height());
            QVERIFY(l->width() >= geometry.width());
            QVERIFY(l->width() <= std::max(geometry.width(), l->fontMetrics().horizontalAdvance(widest) + 1));
        } else {
            QCOMPARE(c->geometry(), geometry);
        }
        QCOMPARE(c->parentWidget()->objectName(), parent);
        // Reached with Tab, not taken by a click (tst_focus).
        if (qobject_cast<QPushButton*>(c) || qobject_cast<QSlider*>(c))
            QCOMPARE(c->focusPolicy(), Qt::TabFocus);
    }

    // A click on a slider's groove, beside the thumb, moves it one step that way, as the arrow
    // keys do.
    void aClickOnTheGrooveStepsOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("value");
        QTest::newRow("volume, right of the thumb") << "LeftVolBar" << true << 3;
        QTest::newRow("volume, left of the thumb") << "LeftVolBar" << false << 1;
        QTest::newRow("timer, right of the thumb") << "TrackBar1" << true << 3;
    }
    void aClickOnTheGrooveStepsOnce() {
        QFETCH(QString, name);
        QFETCH(bool, right);
        QFETCH(int, value);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QSlider* s = Slider(*w, qPrintable(name));
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(right ? s->width() - 3 : 3, s->height() / 2));
        QCOMPARE(s->value(), value);
    }

    void zoomButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("caption");
        QTest::newRow("1/4 x") << "Button11" << 1 << "1/4 x";
        QTest::newRow("1 x") << "Button12" << 2 << "1 x";
        QTest::newRow("4 x") << "Button13" << 3 << "4 x";
    }
    void zoomButtons() {
        QFETCH(QString, button);
        QFETCH(int, zoom);
        QFETCH(QString, caption);
        Reach({0, 1, 0, 0, 0});  // 1000 Hz: each refill starts elsewhere in the wave
        auto* b = w->findChild<QPushButton*>(button);
        for (int click = 0; click < 2; ++click) {
            const int32_t phase = w->form().State().left.phase;
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(static_cast<int>(w->form().State().zoomMode), zoom);
            QCOMPARE(Label(*w, "Label10")->text(), caption);
            QVERIFY2(w->form().State().left.phase != phase, "every click refreshes");
        }
        TracePoints main, shadow;
        ComputeTrace(w->form().State().bufferA, 616, 337, static_cast<ZoomMode>(zoom), main, shadow);
        QCOMPARE(w->form().State().mainTrace, main);

        // The view shows that trace: yellow on every computed point, the shadow beneath it.
        // Painting draws the trace as it stands; it refills nothing.
        const int32_t phaseBeforePaint = w->form().State().left.phase;
        const QImage img = View();
        QCOMPARE(w->form().State().left.phase, phaseBeforePaint);
        const QRgb yellow = ToQColor(kYellow).rgb(), black = ToQColor(kBlack).rgb(),
                   white = ToQColor(kWhite).rgb();
        const QRgb teal = ToQColor(kTeal).rgb();
        int shadowSeen = 0;
        for (const TracePoint& p : main) QCOMPARE(img.pixel(p.x, p.y), yellow);
        for (const TracePoint& p : shadow) {
            if (p.x >= 616) continue;
            const QRgb c = img.pixel(p.x, p.y);
            QVERIFY(c == black || c == yellow);
            shadowSeen += c == black;
        }
        QVERIFY(shadowSeen > 300);
        // The centre line and its shadow run across the view under the trace; teal well away from both.
        int centre = 0;
        for (int x = 0; x < 616; ++x) {
            const QRgb c = img.pixel(x, 168);
            QVERIFY(c == white || c == yellow || c == black);
            centre += c == white;
            if (x >= 1) QVERIFY(img.pixel(x, 169) == black || img.pixel(x, 169) == yellow);
            QCOMPARE(img.pixel(x, 10), teal);
            QCOMPARE(img.pixel(x, 330), teal);
        }
        QVERIFY(centre > 100);
    }

    void changeLeavesNoOldTrace() {
        const QRgb yellow = ToQColor(kYellow).rgb(), black = ToQColor(kBlack).rgb(),
                   white = ToQColor(kWhite).rgb();
        Slider(*w, "LeftVolBar")->setValue(10);
        QImage img = View();
        QCOMPARE(img.pixel(w->form().State().mainTrace[50].x, w->form().State().mainTrace[50].y), yellow);
        Slider(*w, "LeftVolBar")->setValue(0);
        img = View();
        for (int y = 0; y < 337; ++y) {
            for (int x = 0; x < 616; ++x) {
                const QRgb c = img.pixel(x, y);
                if (y == 168)
                    QVERIFY(c == yellow || c == white);
                else if (y == 169 && x >= 1)
                    QCOMPARE(c, black);
                else
                    QCOMPARE(c, ToQColor(kTeal).rgb());
            }
        }
    }

    void japaneseGlyphs() {
        const QFont f = w->font();
        QCOMPARE(f.pixelSize(), 12);
        const QRawFont raw = QRawFont::fromFont(f);
        QVERIFY2(raw.isValid(), qPrintable(QFontInfo(f).family()));
        for (char32_t c : {U'周', U'発', U'音', U'保', U'２'})
            QVERIFY2(raw.supportsCharacter(c), qPrintable(QFontInfo(f).family()));
    }

    void exitClosesTheWindow() {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        Action(*w, "Exit1")->trigger();
        QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(TstWindow)
#include "tst_window.moc"
