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

    void VerifyIdleControls() { QUARNEL_VERIFY_IDLE(*w()); }
    void VerifyPlayingControls() {
        QVERIFY(w()->form().State().playing);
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

    void closingWhilePlayingStopsAtOnce() {
        w()->show();
        QVERIFY(QTest::qWaitForWindowExposed(w()));
        Play();
        VerifyPlayingControls();  // the widgets show what the form set
        w()->close();
        QCOMPARE(f->fake->ResetCalls(), 1);
        QVERIFY(!w()->form().State().playing);
        QVERIFY(w()->form().State().stopping);
        VerifyIdleControls();
    }
};

QTEST_MAIN(TstPlayback)
#include "tst_playback.moc"
