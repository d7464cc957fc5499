#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "BehaviourTable.h"
#include "WindowFixture.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray BufferABytes(const GeneratorState& s) {
    return QByteArray(reinterpret_cast<const char*>(s.bufferA.data()), 88400);
}

}  // namespace

class TstSave : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    std::unique_ptr<QTemporaryDir> dir;
    // A modal dialog nobody answers would hang the run: after ten seconds it is rejected and
    // the test fails, naming it.
    QTimer watchdog;
    QString stuckDialog;
    TDualWaveGen* w() { return f->w.get(); }
    QString In(const QString& name) const { return dir->filePath(name); }
    QStringList Files() const {
        return QDir(dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The menu item is enabled once a play has started.
    void PlayOnce() {
        QTest::mouseClick(Button(*w(), "PlayBtn"), Qt::LeftButton);
        f->Pump();
        w()->form().TimerFired("Timer1");
        f->Pump();
        QVERIFY(Action(*w(), "WaveS1")->isEnabled());
    }
    void Save(std::optional<QString> answer) {
        f->fileNames->push_back(answer);
        Action(*w(), "WaveS1")->trigger();
    }

private slots:
    void initTestCase() {
        watchdog.setSingleShot(true);
        watchdog.setInterval(10000);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m) return;
            stuckDialog = QString::fromLatin1(m->metaObject()->className()) + QStringLiteral(" \"") +
                          m->windowTitle() + QStringLiteral("\"");
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
            else
                m->close();
        });
    }
    void init() {
        stuckDialog.clear();
        watchdog.start();
        f = std::make_unique<WindowFixture>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("my.dir")));
        PlayOnce();
    }
    void cleanup() {
        watchdog.stop();
        f.reset();
        dir.reset();
        QVERIFY2(stuckDialog.isEmpty(), qPrintable(QStringLiteral("left open: ") + stuckDialog));
    }

    // A link whose file is missing still names something: the question comes first, and "はい"
    // creates the file where the link points.
    void danglingLinkIsAskedAbout_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void danglingLinkIsAskedAbout() {
        QFETCH(bool, yes);
        QVERIFY(QFile::link(In("my.dir/target.wav"), In("link.wav")));
        *f->answerYes = yes;
        Save(In("link.wav"));
        QCOMPARE(f->dialogs->questions,
                 QStringList{TableText("askReplace")});
        QVERIFY(f->dialogs->warnings.isEmpty());
        QCOMPARE(QFileInfo(In("link.wav")).isSymLink(), true);
        QCOMPARE(QFileInfo::exists(In("my.dir/target.wav")), yes);
        if (yes) QCOMPARE(ReadAll(In("my.dir/target.wav")).mid(44, 88400), BufferABytes(w()->form().State()));
    }

    void failuresAreShownAndLoseNothing() {
        Save(In("missing/tone.wav"));
        QCOMPARE(f->dialogs->warnings.size(), 1);
        QVERIFY(f->dialogs->warnings[0].contains(QStringLiteral("保存できませんでした")));
        QVERIFY(f->dialogs->warnings[0].contains(In("missing/tone.wav")));
        QVERIFY(f->dialogs->warnings[0].contains(QStringLiteral("フォルダが見つかりません")));
        QVERIFY(!QFileInfo::exists(In("missing")));

        // A disk that fills up half way through replacing a file.
        const QByteArray old("the file before the failed save");
        {
            QFile file(In("tone.wav"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        WaveWriteOptions failing;
        failing.write = [written = std::size_t{0}](int fd, const void* data, size_t n) mutable -> ssize_t {
            if (written >= 40000) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t r = ::write(fd, data, std::min<size_t>(n, 40000 - written));
            if (r > 0) written += static_cast<std::size_t>(r);
            return r;
        };
        w()->SetWaveWriteOptions(failing);
        *f->answerYes = true;
        Save(In("tone.wav"));
        QCOMPARE(f->dialogs->warnings.size(), 2);
        QVERIFY(f->dialogs->warnings[1].contains(QStringLiteral("ディスクの空きが足りません")));
        QCOMPARE(ReadAll(In("tone.wav")), old);
        QCOMPARE(Files(), QStringList{QStringLiteral("tone.wav")});
    }

    // Alt+F opens the file menu, S chooses "Wave 保存(&S)".
    void keyboardReachesTheSaveCommand() {
        w()->show();
        QVERIFY(QTest::qWaitForWindowActive(w()));
        QTest::keyClick(w(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(Menu(*w(), "FileF1")->isVisible());
        QTest::keyClick(Menu(*w(), "FileF1"), Qt::Key_S);
        QTRY_COMPARE(f->dialogs->saveDialogs, 1);
        QCOMPARE(QFileInfo(f->dialogs->proposed).fileName(), QStringLiteral("440Hz.wav"));
    }

    // The real QFileDialog and QMessageBox, answered as a user would.
    void realDialogs() {
        TDualWaveGen win(
            [](NotificationPoster post) { return std::make_unique<FakeAudioOutput>(std::move(post)); },
            MakeQtDialogs());
        win.form().Click("PlayBtn");
        win.form().TimerFired("Timer1");
        f->Pump();
        const QString qtSettings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   QStringLiteral("/QtProject.conf");
        const QByteArray qtSettingsBefore = ReadAll(qtSettings);

        QStringList seen;
        QString filterSeen, titleSeen, proposedSeen;
        // Each answer runs once the next modal dialog is up.
        std::deque<std::function<void(QWidget*)>> answers = {
            [&](QWidget* m) {  // first save: the file dialog, type "tone"
                auto* d = qobject_cast<QFileDialog*>(m);
                QVERIFY(d);
                titleSeen = d->windowTitle();
                filterSeen = d->nameFilters().value(0);
                proposedSeen = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
                QVERIFY(d->defaultSuffix().isEmpty());
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(In("tone"));
                QMetaObject::invokeMethod(d, "accept");
            },
            [&](QWidget* m) {  // second save: the same name again
                auto* d = qobject_cast<QFileDialog*>(m);
                QVERIFY(d);
                d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(In("tone.wav"));
                QMetaObject::invokeMethod(d, "accept");
            },
            [&](QWidget* m) {  // the overwrite question: answer No
                auto* b = qobject_cast<QMessageBox*>(m);
                QVERIFY(b);
                seen << b->windowTitle() << b->text();
                QCOMPARE(b->icon(), QMessageBox::Information);
                for (QAbstractButton* button : b->buttons()) seen << button->text();
                b->button(QMessageBox::No)->click();
            },
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || answers.empty() || !m->isVisible()) return;
            auto answer = std::move(answers.front());
            answers.pop_front();
            answer(m);
        });
        poll.start(20);
        Action(win, "WaveS1")->trigger();
        const QByteArray first = ReadAll(In("tone.wav"));
        QCOMPARE(first.size(), 88506);
        Action(win, "WaveS1")->trigger();
        poll.stop();
        QVERIFY(answers.empty());
        QCOMPARE(titleSeen, QStringLiteral("Wave 保存"));
        QCOMPARE(filterSeen, QStringLiteral("WAVE（.wav） (*.wav)"));
        QCOMPARE(proposedSeen, QStringLiteral("440Hz.wav"));
        QVERIFY(seen.contains(QStringLiteral("情報")));
        QVERIFY(seen.contains(TableText("askReplace")));
        QVERIFY(seen.contains(QStringLiteral("はい(&Y)")));
        QVERIFY(seen.contains(QStringLiteral("いいえ(&N)")));
        QCOMPARE(ReadAll(In("tone.wav")), first);
        // The dialogs are gone, and the file dialog kept no history among the user's settings.
        QCOMPARE(ReadAll(qtSettings), qtSettingsBefore);
    }
};

QTEST_MAIN(TstSave)
#include "tst_save.moc"
