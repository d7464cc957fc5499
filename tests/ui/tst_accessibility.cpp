#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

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

    // What a screen reader does: press a button and move a slider through the interface.
    void operableThroughAccessibility() {
        QAccessibleInterface* up = QAccessible::queryAccessibleInterface(Button(*f->w, "Button3"));
        QVERIFY(up->actionInterface());
        up->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(f->w->State().left.frequency, 540);  // a press animates the click
        QCOMPARE(QAccessible::queryAccessibleInterface(Label(*f->w, "Label3"))->text(QAccessible::Name),
                 QStringLiteral("百の位"));
        QCOMPARE(Label(*f->w, "Label3")->text(), QStringLiteral("5"));

        QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(Slider(*f->w, "LeftVolBar"));
        QVERIFY(volume->valueInterface());
        volume->valueInterface()->setCurrentValue(7);
        QCOMPARE(f->w->State().left.amplitude, 0.7);
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
