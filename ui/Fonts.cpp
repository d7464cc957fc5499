#include "ui/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <QFont>
#include <QFontDatabase>
#include <cstdio>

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
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), JapaneseGothicFamilies());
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

// Qt's font database starts with FcInit too; once the configuration is loaded that call
// returns at once. Loading it concurrently is safe: fontconfig keeps one and drops the other.
std::jthread PreloadFontConfiguration() {
    const int startingCpu = sched_getcpu();
    return std::jthread([startingCpu] {
        // A new thread starts on its parent's CPU and, for the few milliseconds it lives,
        // would take turns with the start-up there instead of running beside it.
        cpu_set_t cpus;
        if (startingCpu >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
            CPU_CLR(startingCpu, &cpus);
            (void)sched_setaffinity(0, sizeof cpus, &cpus);
        }
        (void)FcInit();
    });
}

}  // namespace quarnel
