#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "WindowFixture.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

bool HasJapanese(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

}  // namespace

// What the window told assistive technology, as the platform bridge would pass it on.
struct Announcement {
    QAccessible::Event type;
    QObject* object;
    QString value;
};
std::vector<Announcement> announcements;

void Record(QAccessibleEvent* e) {
    QString value;
    if (e->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent*>(e)->value().toString();
    else if (e->type() == QAccessible::TextUpdated)
        value = static_cast<QAccessibleTextUpdateEvent*>(e)->textInserted();
    announcements.push_back({e->type(), e->object(), value});
}

bool Announced(QObject* o, QAccessible::Event type, const QString& value) {
    return std::any_of(announcements.begin(), announcements.end(), [&](const Announcement& a) {
        return a.object == o && a.type == type && a.value == value;
    });
}

class TstAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

private slots:
    void init() {
        f = std::make_unique<WindowFixture>();
        f->w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->w.get()));
    }
    void cleanup() { f.reset(); }

    void everyControlIsNamedInJapanese() {
        QList<QWidget*> controls;
        for (auto* b : f->w->findChildren<QPushButton*>()) controls << b;
        for (auto* s : f->w->findChildren<QSlider*>()) controls << s;
        for (auto* l : f->w->findChildren<QLabel*>()) controls << l;
        controls << Widget(*f->w, "PaintBox1") << Progress(*f->w, "ProgressBar1");
        QVERIFY(controls.size() >= 15 + 2 + 14);
        for (QWidget* c : controls) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            QVERIFY2(a, qPrintable(c->objectName()));
            QVERIFY2(HasJapanese(a->text(QAccessible::Name)), qPrintable(c->objectName()));
            QVERIFY2(HasJapanese(a->text(QAccessible::Description)), qPrintable(c->objectName()));
        }
    }

    void names_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("+ ten-thousands") << "Button1"
                                         << "万の位を上げる";
        QTest::newRow("+ hundreds") << "Button3"
                                    << "百の位を上げる";
        QTest::newRow("- units") << "Button10"
                                 << "一の位を下げる";
        QTest::newRow("digit") << "Label3"
                               << "百の位";
        QTest::newRow("volume") << "LeftVolBar"
                                << "音量";
        QTest::newRow("play") << "PlayBtn"
                              << "２秒間発信";
        QTest::newRow("view") << "PaintBox1"
                              << "波形表示";
    }
    void names() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        auto* w = f->w->findChild<QWidget*>(control);
        QVERIFY(w);
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name), name);
    }

    // A screen reader reads the digits, the whole frequency and the zoom as text and value, and
    // hears of every change.
    void valuesAreReadAndAnnounced() {
        auto text = [](QWidget* w) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            return a->textInterface() ? a->textInterface()->text(0, a->textInterface()->characterCount())
                                      : QStringLiteral("(no text)");
        };
        auto value = [](QWidget* w) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            return a->valueInterface() ? a->valueInterface()->currentValue() : QVariant();
        };
        QWidget* group = Widget(*f->w, "GroupBox1");
        QLabel* thousands = Label(*f->w, "Label2");
        QCOMPARE(text(group), QStringLiteral("440 Hz"));
        QCOMPARE(value(group), QVariant(440));
        QCOMPARE(text(thousands), QStringLiteral("0"));
        QCOMPARE(QAccessible::queryAccessibleInterface(thousands)->text(QAccessible::Name),
                 QStringLiteral("千の位"));
        QCOMPARE(text(Label(*f->w, "Label10")), QStringLiteral("1 x"));

        announcements.clear();
        QAccessible::installUpdateHandler(Record);
        QTest::mouseClick(Button(*f->w, "Button2"), Qt::LeftButton);
        QTest::mouseClick(Button(*f->w, "Button13"), Qt::LeftButton);
        Slider(*f->w, "TrackBar1")->setValue(3);
        QTest::mouseClick(Button(*f->w, "PlayBtn"), Qt::LeftButton);
        f->Pump();
        f->w->form().TimerFired("Timer2");
        QAccessible::installUpdateHandler(nullptr);

        QCOMPARE(text(thousands), QStringLiteral("1"));
        QCOMPARE(value(thousands), QVariant(1));
        QCOMPARE(text(group), QStringLiteral("1440 Hz"));
        QCOMPARE(value(group), QVariant(1440));
        QCOMPARE(text(Label(*f->w, "Label10")), QStringLiteral("4 x"));
        QProgressBar* bar = Progress(*f->w, "ProgressBar1");
        QCOMPARE(value(bar), QVariant(1));
        // Events reach the handler only where a platform bridge listens (not on offscreen); the
        // screen-reader test under X checks them over AT-SPI.
        if (!QAccessible::isActive()) return;
        QVERIFY(Announced(thousands, QAccessible::ValueChanged, QStringLiteral("1")));
        QVERIFY(Announced(thousands, QAccessible::TextUpdated, QStringLiteral("1")));
        QVERIFY(Announced(group, QAccessible::ValueChanged, QStringLiteral("1440")));
        QVERIFY(Announced(group, QAccessible::TextUpdated, QStringLiteral("1440 Hz")));
        QVERIFY(Announced(Label(*f->w, "Label10"), QAccessible::TextUpdated, QStringLiteral("4 x")));
        QVERIFY(Announced(bar, QAccessible::ValueChanged, QStringLiteral("1")));
        QVERIFY(
            !Announced(Label(*f->w, "Label1"), QAccessible::ValueChanged, QStringLiteral("0")));  // unchanged
    }

    // The range a screen reader announces with a value: a digit goes from 0 to 9, the frequency
    // from 35 to 20000 Hz, the sliders over their own scales.
    void valueRanges_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        for (const char* digit : {"Label1", "Label2", "Label3", "Label4", "Label6"}) QTest::newRow(digit) << digit << 0 << 9;
        QTest::newRow("frequency") << "GroupBox1" << 35 << 20000;
        QTest::newRow("volume") << "LeftVolBar" << 0 << 10;
        QTest::newRow("timer") << "TrackBar1" << 1 << 11;
    }
    void valueRanges() {
        QFETCH(QString, control);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Widget(*f->w, qPrintable(control)));
        QVERIFY(a && a->valueInterface());
        QCOMPARE(a->valueInterface()->minimumValue(), QVariant(minimum));
        QCOMPARE(a->valueInterface()->maximumValue(), QVariant(maximum));
        QCOMPARE(a->valueInterface()->minimumStepSize().toInt(), 1);
    }

    // What a screen reader does: press a button and move a slider through the interface.
    void operableThroughAccessibility() {
        QAccessibleInterface* up = QAccessible::queryAccessibleInterface(Button(*f->w, "Button3"));
        QVERIFY(up->actionInterface());
        up->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(f->w->form().State().left.frequency, 540);  // a press animates the click
        QCOMPARE(QAccessible::queryAccessibleInterface(Label(*f->w, "Label3"))->text(QAccessible::Name),
                 QStringLiteral("百の位"));
        QCOMPARE(Label(*f->w, "Label3")->text(), QStringLiteral("5"));

        QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(Slider(*f->w, "LeftVolBar"));
        QVERIFY(volume->valueInterface());
        volume->valueInterface()->setCurrentValue(7);
        QCOMPARE(f->w->form().State().left.amplitude, 0.7);
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
