#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "ui/Fonts.h"
#include "ui/WGenForm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
    QApplication::setDesktopFileName(QStringLiteral("quarnel"));
    quarnel::InstallFontFallbacks();

    quarnel::TDualWaveGen window;
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    }
    window.show();
    return QApplication::exec();
}
