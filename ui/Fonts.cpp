#include "ui/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <cstdio>

#include "form/Layout.h"

namespace quarnel {

QStringList JapaneseGothicFamilies() {
    return {
        QStringLiteral("IPAPGothic"),           // fonts-ipafont-gothic (Debian, Ubuntu)
        QStringLiteral("IPAexGothic"),          // fonts-ipaexfont-gothic
        QStringLiteral("Noto Sans CJK JP"),     // fonts-noto-cjk, google-noto-sans-cjk-fonts (Fedora)
        QStringLiteral("Source Han Sans JP"),   // adobe-source-han-sans-jp-fonts (Fedora)
        QStringLiteral("Source Han Sans"),      // the pan-CJK collection
        QStringLiteral("VL PGothic"),           // fonts-vlgothic, vlgothic-p-fonts (Fedora)
        QStringLiteral("VL Gothic"),
        QStringLiteral("TakaoPGothic"),         // fonts-takao-gothic (Ubuntu)
        QStringLiteral("TakaoGothic"),
        QStringLiteral("IPAGothic"),
        QStringLiteral("Droid Sans Fallback"),  // fonts-droid-fallback
    };
}

void InstallFontFallbacks() {
    QFont::insertSubstitutions(QString::fromUtf8(kWindowFont), JapaneseGothicFamilies());
}

// Looked up among the installed families by name, as Qt's font matching looks up a family:
// hasFamily would first ask fontconfig to resolve the name as an alias (a configuration
// substitution of about 0.8 million instructions), which the matching does not do.
QString WindowFontFamily() {
    const QString designed = QString::fromUtf8(kWindowFont);
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(designed, Qt::CaseInsensitive)) return designed;
    for (const QString& family : QFont::substitutes(designed))
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    return designed;
}

QString MissingJapaneseFontNote(const QStringList& installedFamilies) {
    for (const QString& family : JapaneseGothicFamilies())
        if (installedFamilies.contains(family, Qt::CaseInsensitive)) return {};
    return QStringLiteral(
        "quarnel: 日本語のフォントが見つからないため、文字が正しく表示されません。"
        "fonts-ipafont-gothic をインストールしてください（例: sudo apt install fonts-ipafont-gothic）。");
}

void WarnWithoutJapaneseFont() {
    const QString note = MissingJapaneseFontNote(QFontDatabase::families());
    if (!note.isEmpty()) std::fprintf(stderr, "%s\n", note.toUtf8().constData());
}

// Loading it concurrently with Qt's own FcInit is safe: fontconfig keeps one and drops the other.
void LoadFontConfiguration() {
    (void)FcInit();
}

}  // namespace quarnel
