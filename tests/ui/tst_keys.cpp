#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QtTest>

#include "WindowFixture.h"
#include "tests/support/DigitControls.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

// What a key or a click may change, side by side.
QStringList Snapshot(TDualWaveGen& w) {
    const GeneratorState& s = w.form().State();
    QStringList d;
    for (int32_t v : s.digitValues) d << QString::number(v);
    return {d.join(QString()),
            QString::number(s.left.frequency),
            QString::number(s.right.frequency),
            QString::number(s.left.amplitude),
            QString::number(static_cast<int>(s.zoomMode)),
            QString::number(s.left.phase),
            s.playing ? QStringLiteral("playing") : QStringLiteral("idle"),
            Label(w, "Label10")->text(),
            QString::number(Slider(w, "LeftVolBar")->value()),
            QString::number(Slider(w, "TrackBar1")->value()),
            QString::number(Timer(w, "Timer1")->interval())};
}

void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QTest::sendKeyEvent(QTest::KeyAction::Press, target, static_cast<Qt::Key>(key), text, modifiers);
    QTest::sendKeyEvent(QTest::KeyAction::Release, target, static_cast<Qt::Key>(key), text, modifiers);
}

}  // namespace

class TstKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    TDualWaveGen* w() { return f->w.get(); }
    void Show(TDualWaveGen* win) {
        win->show();
        win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win));
    }

private slots:
    void init() {
        f = std::make_unique<WindowFixture>();
        Show(w());
    }
    void cleanup() { f.reset(); }

    // Each key changes the state exactly as one click on its control does, from the same start.
    void keyActsAsItsClick_data() {
        QTest::addColumn<QString>("before");  // a control clicked first in both windows, or none
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("click");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Space plays") << "" << int(Qt::Key_Space) << none << " "
                                     << "PlayBtn";
        QTest::newRow("P plays") << "" << int(Qt::Key_P) << none << "p"
                                 << "PlayBtn";
        const auto ups = support::DigitButtons(+1), downs = support::DigitButtons(-1);
        const char upKeys[] = "qwert", downKeys[] = "asdfg";
        for (int i = 0; i < 5; ++i) {
            QTest::addRow("%c raises digit %d", upKeys[i], i + 1)
                << "" << int(QChar(upKeys[i]).toUpper().unicode()) << none << QString(QChar(upKeys[i]))
                << ups[i];
            QTest::addRow("%c lowers digit %d", downKeys[i], i + 1)
                << ups[i] << int(QChar(downKeys[i]).toUpper().unicode()) << none
                << QString(QChar(downKeys[i])) << downs[i];
        }
        QTest::newRow("Q with Caps Lock") << "" << int(Qt::Key_Q) << none << "Q"
                                          << "Button1";
        QTest::newRow("A with Caps Lock") << "Button1" << int(Qt::Key_A) << none << "A"
                                          << "Button5";
        QTest::newRow("Up raises the volume") << "" << int(Qt::Key_Up) << none << ""
                                              << "LeftVolBar+";
        QTest::newRow("Down lowers the volume") << "" << int(Qt::Key_Down) << none << ""
                                                << "LeftVolBar-";
        QTest::newRow("Right lengthens the timer") << "" << int(Qt::Key_Right) << none << ""
                                                   << "TrackBar1+";
        QTest::newRow("Left shortens the timer") << "" << int(Qt::Key_Left) << none << ""
                                                 << "TrackBar1-";
        QTest::newRow("Ctrl++ from 1 x") << "" << int(Qt::Key_Plus) << ctrl << "+"
                                         << "Button13";
        QTest::newRow("Ctrl+= from 1 x") << "" << int(Qt::Key_Equal) << ctrl << "="
                                         << "Button13";
        QTest::newRow("Ctrl++ from 1/4 x") << "Button11" << int(Qt::Key_Plus) << ctrl << "+"
                                           << "Button12";
        QTest::newRow("Ctrl++ at 4 x") << "Button13" << int(Qt::Key_Plus) << ctrl << "+"
                                       << "Button13";
        QTest::newRow("Ctrl+- from 1 x") << "" << int(Qt::Key_Minus) << ctrl << "-"
                                         << "Button11";
        QTest::newRow("Ctrl+- from 4 x") << "Button13" << int(Qt::Key_Minus) << ctrl << "-"
                                         << "Button12";
        QTest::newRow("Ctrl+- at 1/4 x") << "Button11" << int(Qt::Key_Minus) << ctrl << "-"
                                         << "Button11";
        QTest::newRow("Ctrl+0 from 4 x") << "Button13" << int(Qt::Key_0) << ctrl << "0"
                                         << "Button12";
    }
    void keyActsAsItsClick() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, click);

        WindowFixture clicked;
        const QByteArray beforeName = before.toLatin1();
        if (!before.isEmpty()) {
            QTest::mouseClick(Button(*w(), beforeName.constData()), Qt::LeftButton);
            QTest::mouseClick(Button(*clicked.w, beforeName.constData()), Qt::LeftButton);
        }
        const QStringList start = Snapshot(*w());
        QCOMPARE(Snapshot(*clicked.w), start);

        Press(w(), key, Qt::KeyboardModifiers(modifiers), text);
        f->Pump();
        const QByteArray name = click.toLatin1();
        if (click.endsWith(QLatin1Char('+')) || click.endsWith(QLatin1Char('-'))) {
            // A track bar moved by one click on its track.
            QSlider* s = Slider(*clicked.w, name.left(name.size() - 1).constData());
            s->triggerAction(click.endsWith(QLatin1Char('+')) ? QAbstractSlider::SliderSingleStepAdd
                                                              : QAbstractSlider::SliderSingleStepSub);
        } else {
            QTest::mouseClick(Button(*clicked.w, name.constData()), Qt::LeftButton);
        }
        clicked.Pump();
        QCOMPARE(Snapshot(*w()), Snapshot(*clicked.w));
        // Only the zoom keys at the end of their range repeat the button in use.
        if (before != click) QVERIFY2(Snapshot(*w()) != start, "the key changed nothing");
    }

    void keyOfADisabledButtonDoesNothing() {
        Press(w(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        f->Pump();
        QVERIFY(w()->form().State().playing);
        QVERIFY(!Button(*w(), "PlayBtn")->isEnabled());
        Press(w(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        f->Pump();
        QCOMPARE(f->fake->OpenCalls(), 1);
        QCOMPARE(f->fake->ResetCalls(), 0);
    }

    // Keys while a box or the save dialog is open, the behaviour suite checks on the real window.
    void keysAreSilentWhileAMenuIsOpen() {
        const QStringList start = Snapshot(*w());
        QTest::keyClick(w(), Qt::Key_F, Qt::AltModifier);  // the file menu, by its mnemonic
        QMenu* file = Menu(*w(), "FileF1");
        QTRY_VERIFY(file->isVisible());
        Press(file, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
        Press(file, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QTest::keyClick(file, Qt::Key_Escape);
        QCOMPARE(Snapshot(*w()), start);
        QCOMPARE(f->fake->OpenCalls(), 0);
    }

    // Every keyed control names its own keys, and only its own: the tooltip, and the description
    // a screen reader reads.
    void tooltipsAndDescriptionsNameTheKeys_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("keys");
        const auto ups = support::DigitButtons(+1), downs = support::DigitButtons(-1);
        const char* upKeys[] = {"Q", "W", "E", "R", "T"};
        const char* downKeys[] = {"A", "S", "D", "F", "G"};
        for (int i = 0; i < 5; ++i) {
            QTest::newRow(ups[i]) << ups[i] << QStringList{upKeys[i]};
            QTest::newRow(downs[i]) << downs[i] << QStringList{downKeys[i]};
        }
        QTest::newRow("play") << "PlayBtn" << QStringList{"P", "スペース"};
        QTest::newRow("volume") << "LeftVolBar" << QStringList{"↑", "↓"};
        QTest::newRow("timer") << "TrackBar1" << QStringList{"→", "←"};
        QTest::newRow("4 x") << "Button13" << QStringList{"Ctrl + +"};
        QTest::newRow("1 x") << "Button12" << QStringList{"Ctrl + 0"};
        QTest::newRow("1/4 x") << "Button11" << QStringList{"Ctrl + -"};
    }
    void tooltipsAndDescriptionsNameTheKeys() {
        QFETCH(QString, control);
        QFETCH(QStringList, keys);
        QWidget* c = Widget(*w(), control.toLatin1().constData());
        const QString description = QAccessible::queryAccessibleInterface(c)->text(QAccessible::Description);
        // The key note closes both texts: "（キー: Q）", "（キー: Ctrl + +（一段拡大））".
        const QRegularExpression note(QStringLiteral("（キー: ") +
                                      QRegularExpression::escape(keys.join(QStringLiteral(" / "))) +
                                      QStringLiteral("(（[^）]*）)?）$"));
        for (const QString& text : {c->toolTip(), description})
            QVERIFY2(note.match(text).hasMatch(), qPrintable(text));
    }
};

QTEST_MAIN(TstKeys)
#include "tst_keys.moc"
