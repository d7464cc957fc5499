#include "ui/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <QFont>
#include <QStringList>

namespace quarnel {

void InstallFontFallbacks() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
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
