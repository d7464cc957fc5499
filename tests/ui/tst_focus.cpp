// Tab focus and what a focused control does with its keys: Space and Enter press a focused
// button, the arrows move a focused slider, every other key of the table acts as it always does.
// That no control has the focus at first, and that a click takes none, the behaviour suite checks
// on the real window (tst_behaviour).
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "BehaviourTable.h"
#include "WindowFixture.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

const QStringList kTabOrder = TableTabOrder();

QString FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

// A key as the keyboard gives it: to whatever has the focus, shortcuts first.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QTest::sendKeyEvent(QTest::KeyAction::Press, static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key), text,
                        modifiers);
    QTest::sendKeyEvent(QTest::KeyAction::Release, static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key), text,
                        modifiers);
}

}  // namespace

class TstFocus : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    TDualWaveGen* w() { return f->w.get(); }
    void TabTo(const QString& control) {
        for (int i = 0; i <= kTabOrder.size() && FocusName() != control; ++i) Key(Qt::Key_Tab);
        QCOMPARE(FocusName(), control);
    }

private slots:
    void init() {
        f = std::make_unique<WindowFixture>();
        w()->show();
        w()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w()));
    }
    void cleanup() { f.reset(); }

    void tabAndShiftTabFollowTheLayout() {
        QStringList forward, backward;
        for (int i = 0; i < kTabOrder.size() + 1; ++i) {
            Key(Qt::Key_Tab);
            forward << FocusName();
        }
        QCOMPARE(forward, kTabOrder + QStringList{kTabOrder.first()});  // and round again
        for (int i = 0; i < kTabOrder.size(); ++i) {  // from the first: the last, and back to the first
            Key(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.prepend(FocusName());
        }
        QCOMPARE(backward, kTabOrder);
    }

    // The style's focus frame shows where Tab has gone.
    void theFocusIsDrawn_data() {
        QTest::addColumn<QString>("control");
        for (const char* c : {"Button3", "PlayBtn", "LeftVolBar", "Button12"}) QTest::newRow(c) << c;
    }
    void theFocusIsDrawn() {
        QFETCH(QString, control);
        QWidget* c = Widget(*w(), qPrintable(control));
        const QImage before = c->grab().toImage();
        TabTo(control);
        QTRY_VERIFY2(c->grab().toImage() != before, "the focused control looks as it did without the focus");
        Key(Qt::Key_Tab);
        QTRY_COMPARE(c->grab().toImage(), before);
    }

    // Space and Enter press the focused button, whichever it is; Space plays only when no button
    // has the focus, and P plays whatever has it.
    void keysOnAFocusedButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<bool>("plays");
        QTest::newRow("Space on + hundreds") << "Button3" << int(Qt::Key_Space) << " " << 540 << false;
        QTest::newRow("Enter on - tens") << "Button8" << int(Qt::Key_Return) << "\r" << 430 << false;
        QTest::newRow("keypad Enter on + units") << "Button9" << int(Qt::Key_Enter) << "\r" << 441 << false;
        QTest::newRow("Space on 4 x") << "Button13" << int(Qt::Key_Space) << " " << 440 << false;
        QTest::newRow("Space on the play button") << "PlayBtn" << int(Qt::Key_Space) << " " << 440 << true;
        QTest::newRow("Enter on the play button") << "PlayBtn" << int(Qt::Key_Return) << "\r" << 440 << true;
        QTest::newRow("P on + hundreds") << "Button3" << int(Qt::Key_P) << "p" << 440 << true;
        QTest::newRow("Space on the volume") << "LeftVolBar" << int(Qt::Key_Space) << " " << 440 << true;
        QTest::newRow("Q on + hundreds") << "Button3" << int(Qt::Key_Q) << "q" << 10440 << false;
    }
    void keysOnAFocusedButton() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, frequency);
        QFETCH(bool, plays);
        TabTo(focus);
        Key(key, Qt::NoModifier, text);
        f->Pump();
        QCOMPARE(w()->form().State().left.frequency, frequency);
        QCOMPARE(w()->form().State().playing, plays);
        QCOMPARE(f->fake->OpenCalls(), plays ? 1 : 0);
        if (focus == QLatin1String("Button13")) QCOMPARE(w()->form().State().zoomMode, ZoomMode::Fourfold);
    }

    // Enter held down a little long repeats; the button it pressed steps once, as with Space.
    void aHeldEnterPressesOnce() {
        TabTo(QStringLiteral("Button3"));
        QWidget* button = QApplication::focusWidget();
        for (bool repeat : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
            QApplication::sendEvent(button, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(button, &release);
        QCOMPARE(w()->form().State().left.frequency, 540);
    }

    // On a focused slider the arrows move it by one step; elsewhere Up and Down are the volume's,
    // Right and Left the timer's, and the zoom keys are the zoom's.
    void keysOnAFocusedSlider_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("timer");
        QTest::addColumn<int>("zoom");
        const int none = Qt::NoModifier;
        const int normal = int(ZoomMode::Normal);
        QTest::newRow("Up on the timer") << "TrackBar1" << int(Qt::Key_Up) << none << 2 << 3 << normal;
        QTest::newRow("Down on the timer") << "TrackBar1" << int(Qt::Key_Down) << none << 2 << 1 << normal;
        QTest::newRow("Right on the timer") << "TrackBar1" << int(Qt::Key_Right) << none << 2 << 3 << normal;
        QTest::newRow("Left on the volume") << "LeftVolBar" << int(Qt::Key_Left) << none << 1 << 2 << normal;
        QTest::newRow("Right on the volume") << "LeftVolBar" << int(Qt::Key_Right) << none << 3 << 2 << normal;
        QTest::newRow("Up on a button") << "Button1" << int(Qt::Key_Up) << none << 3 << 2 << normal;
        QTest::newRow("Left on a button") << "Button12" << int(Qt::Key_Left) << none << 2 << 1 << normal;
        QTest::newRow("Ctrl+- on the volume") << "LeftVolBar" << int(Qt::Key_Minus) << int(Qt::ControlModifier) << 2
                                              << 2 << int(ZoomMode::Quarter);
        QTest::newRow("Ctrl++ on a button") << "Button5" << int(Qt::Key_Plus) << int(Qt::ControlModifier) << 2 << 2
                                            << int(ZoomMode::Fourfold);
    }
    void keysOnAFocusedSlider() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, volume);
        QFETCH(int, timer);
        QFETCH(int, zoom);
        TabTo(focus);
        Key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Slider(*w(), "LeftVolBar")->value(), volume);
        QCOMPARE(w()->form().State().left.amplitude, volume / 10.0);
        QCOMPARE(Slider(*w(), "TrackBar1")->value(), timer);
        QCOMPARE(w()->form().Value("TrackBar1"), timer);
        QCOMPARE(int(w()->form().State().zoomMode), zoom);
        QCOMPARE(FocusName(), focus);  // an arrow moves no focus
    }
};

QTEST_MAIN(TstFocus)
#include "tst_focus.moc"
