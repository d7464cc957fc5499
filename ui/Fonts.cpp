#include "ui/Fonts.h"

#include <QFont>
#include <QStringList>

namespace quarnel {

void InstallFontFallbacks() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
}

}  // namespace quarnel
