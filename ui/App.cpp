#include "ui/App.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "ui/Fonts.h"
#include "ui/WGenForm.h"

namespace quarnel {

int RunApplication(int& argc, char** argv, const std::function<void(TDualWaveGen&)>& onShown) {
    std::jthread fontConfiguration = PreloadFontConfiguration();
    QApplication app(argc, argv);
    fontConfiguration.join();
    QApplication::setApplicationName(QStringLiteral("quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
    QApplication::setDesktopFileName(QStringLiteral("quarnel"));
    InstallFontFallbacks();

    TDualWaveGen window;
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), screen->availableGeometry()));
    }
    window.show();
    if (onShown) onShown(window);
    return QApplication::exec();
}

}  // namespace quarnel
