// The window's font on a machine that has only some Japanese fonts: the first of our
// substitutes that is installed is used, and with none the start-up note names the package.
// One font set per process (fontconfig reads its configuration once): tst_fonts <case>.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "form/Layout.h"
#include "ui/Fonts.h"
#include "ui/WGenForm.h"

using namespace quarnel;

namespace {

const char* const kIpaP = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";    // fonts-ipafont-gothic
const char* const kVlP = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";  // fonts-vlgothic
const char* const kVl = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";      // fonts-dejavu-core

struct FontCase {
    const char* name;
    std::vector<const char*> files;
    const char* family;  // what the window's font resolves to; empty: no Japanese font
};

const FontCase kCases[] = {
    {"ipa-and-vl", {kVl, kVlP, kIpaP, kDejaVu}, "IPAPGothic"},
    {"vl-only", {kVl, kVlP, kDejaVu}, "VL PGothic"},  // further down the list, proportional first
    {"latin-only", {kDejaVu}, ""},
};

const FontCase* current = nullptr;

}  // namespace

class TstFonts : public QObject {
    Q_OBJECT

private slots:
    void windowFontIsTheFirstInstalledSubstitute() {
        InstallFontFallbacks();
        const QString note = MissingJapaneseFontNote(QFontDatabase::families());
        if (!*current->family) {
            QVERIFY2(note.contains(QLatin1String("fonts-ipafont-gothic")), qPrintable(note));
            QVERIFY(!note.contains(u'\n'));
            // Nothing to name: the designer's font stays, and Qt falls back from it as it can.
            QCOMPARE(WindowFontFamily(), QString::fromUtf8(kWindowFont));
            return;
        }
        QVERIFY2(note.isEmpty(), qPrintable(note));
        TDualWaveGen w;
        QCOMPARE(QFontInfo(w.font()).family(), QLatin1String(current->family));
        // The window names the family it gets (Qt keeps substitutes in lower case), so loading
        // it needs no fallback search.
        QCOMPARE(w.font().family().toCaseFolded(), QString::fromLatin1(current->family).toCaseFolded());
        // Controls with their own size and weight keep the family.
        auto* digit = w.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(digit);
        QCOMPARE(QFontInfo(digit->font()).family(), QLatin1String(current->family));
    }
};

int main(int argc, char** argv) {
    for (const FontCase& c : kCases)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) current = &c;
    if (!current) {
        std::fprintf(stderr, "usage: tst_fonts ipa-and-vl|vl-only|latin-only [Qt Test options]\n");
        return 2;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("files"));
    for (const char* f : current->files) {
        if (!QFile::exists(QLatin1String(f))) {
            std::fprintf(stderr, "missing %s: run scripts/deps\n", f);
            return 1;
        }
        QFile::link(QLatin1String(f), dir.filePath(QStringLiteral("files/") + QFileInfo(QLatin1String(f)).fileName()));
    }
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly)) return 1;
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig><dir>%1/files</dir><cachedir>%1/cache</cachedir></fontconfig>\n")
                   .arg(dir.path())
                   .toUtf8());
    conf.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(conf.fileName()));

    QApplication app(argc, argv);
    TstFonts test;
    QStringList args = QCoreApplication::arguments();
    args.removeAt(1);  // the case
    return QTest::qExec(&test, args);
}

#include "tst_fonts.moc"
