#include "ui/App.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>

#include "ui/Fonts.h"
#include "ui/Translations.h"
#include "ui/WGenForm.h"

// Outside any namespace: it names the resource's registration function.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace quarnel {

namespace {

// The sizes task bars and window lists ask for; the PNGs are rendered from the SVG we install.
QIcon WindowIcon() {
    InitIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/quarnel/icons/quarnel-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace

int RunApplication(int& argc, char** argv, const std::function<void(TDualWaveGen&)>& onShown) {
    std::jthread fontConfiguration = PreloadFontConfiguration();
    QApplication app(argc, argv);
    fontConfiguration.join();
    QApplication::setApplicationName(QStringLiteral("quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
    // Wayland compositors find the name and icon of the window through quarnel.desktop.
    QApplication::setDesktopFileName(QStringLiteral("quarnel"));
    QApplication::setWindowIcon(WindowIcon());
    InstallQtJapanese(app);
    InstallFontFallbacks();
    WarnWithoutJapaneseFont();

    TDualWaveGen window;
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    }
    window.show();
    if (onShown) onShown(window);
    return QApplication::exec();
}

}  // namespace quarnel
