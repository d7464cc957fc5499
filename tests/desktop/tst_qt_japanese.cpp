// Qt's own texts in the window's dialogs read Japanese even where the locale is not Japanese
// (the test runs under LANG=C.UTF-8).
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "ui/Translations.h"
#include "ui/WGenForm.h"

using namespace quarnel;

namespace {

bool HasJapanese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30ff) || (u >= 0x4e00 && u <= 0x9fff)) return true;  // kana, kanji
    }
    return false;
}

}  // namespace

class TstQtJapanese : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!QLocale().name().startsWith(QLatin1String("ja")), "run this under a non-Japanese locale");
        QVERIFY2(InstallQtJapanese(*QCoreApplication::instance()), "qtbase_ja.qm not found (qt6-translations-l10n)");
    }

    // The save command's own dialog, opened from the menu of a window with its real dialogs.
    void saveDialogReadsJapanese() {
        TDualWaveGen w;
        auto* save = w.findChild<QAction*>(QStringLiteral("WaveS1"));
        QVERIFY(save);
        save->setEnabled(true);  // normally after the first play

        QString title, filter;
        QStringList english;  // what was left untranslated, for the failure message
        bool seen = false;
        auto inspect = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return false;
            seen = true;
            title = dialog->windowTitle();
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                filter = types->currentText();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
                if (!label || !HasJapanese(label->text())) english << QLatin1String(name) + u':' + (label ? label->text() : QString());
            }
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            for (auto role : {QDialogButtonBox::Save, QDialogButtonBox::Cancel}) {
                QPushButton* b = box ? box->button(role) : nullptr;
                if (!b || !HasJapanese(b->text())) english << QStringLiteral("button:") + (b ? b->text() : QString());
            }
            for (const char* name : {"backButton", "toParentButton", "newFolderButton", "detailModeButton"}) {
                auto* b = dialog->findChild<QToolButton*>(QLatin1String(name));
                if (!b || !HasJapanese(b->toolTip())) english << QLatin1String(name) + u':' + (b ? b->toolTip() : QString());
            }
            dialog->reject();
            return true;
        };
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] { if (inspect()) poll.stop(); });
        poll.start(20);
        QTimer::singleShot(5000, &w, [] {
            if (auto* open = QApplication::activeModalWidget()) open->close();  // fail, do not hang
        });
        save->trigger();

        QVERIFY2(seen, "no file dialog opened");
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(", "))));
        // Our own texts stay as they are.
        QCOMPARE(title, QStringLiteral("Wave 保存"));
        QCOMPARE(filter, QStringLiteral("WAVE（.wav）"));
    }
};

QTEST_MAIN(TstQtJapanese)
#include "tst_qt_japanese.moc"
