#include "ui/App.h"

#include <sched.h>

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <thread>

#include "form/Form.h"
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

// Work the window needs but the display connection does not, each on a thread of its own: the
// font configuration, which the first font waits for, and the form's start state (the sine
// table, the first refill of buffer A and the view's image), which is not needed until the form
// is made at the end of the window's build. With both on one thread, a busy machine kept the
// start-up waiting about a millisecond after QApplication for the table.
template <typename Work>
std::jthread BesideStartUp(Work work) {
    const int startingCpu = sched_getcpu();
    return std::jthread([startingCpu, work] {
        // A new thread starts on its parent's CPU and, for the few milliseconds it lives,
        // would take turns with the start-up there instead of running beside it.
        cpu_set_t cpus;
        if (startingCpu >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
            CPU_CLR(startingCpu, &cpus);
            (void)sched_setaffinity(0, sizeof cpus, &cpus);
        }
        work();
    });
}

// Decoding the icon's six sizes takes about a millisecond that the first paint need not wait
// for: the icon is set once the window has been painted, and task bars take it from there. A
// window that starts minimised is not painted, so it gets the icon after half a second anyway.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
        QTimer::singleShot(500, this, &IconAfterFirstPaint::Set);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The window's own paint comes first in the pass; the second hop queues the icon
            // behind whatever its children's paints queue.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &IconAfterFirstPaint::Set); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Set() {
        if (set_) return;
        set_ = true;
        QApplication::setWindowIcon(WindowIcon());
    }
    bool set_ = false;
};

}  // namespace

int RunApplication(int& argc, char** argv, const std::function<void(TDualWaveGen&)>& onShown) {
    // The start state depends on nothing the window does; it is handed over once the thread has
    // been joined.
    FormStart start;
    std::jthread startState = BesideStartUp([&start] { start = MakeFormStart(); });
    std::jthread fontConfiguration = BesideStartUp(LoadFontConfiguration);
    QApplication app(argc, argv);
    // The menu bar's constructor gives it an icon, and Qt asks each of its image plug-ins about
    // the icon's PNG, loading them (about a millisecond). Asked here about our own icon first,
    // the plug-ins load beside the window's first steps; the menu bar then finds them loaded.
    std::jthread imagePlugins = BesideStartUp([] {
        InitIconResource();
        (void)QImageReader(QStringLiteral(":/quarnel/icons/quarnel-16.png")).format();
    });
    fontConfiguration.join();
    QApplication::setApplicationName(QStringLiteral("quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
    // Wayland compositors find the name and icon of the window through quarnel.desktop.
    QApplication::setDesktopFileName(QStringLiteral("quarnel"));
    InstallQtJapanese(app);
    InstallFontFallbacks();
    WarnWithoutJapaneseFont();

    startState.join();
    TDualWaveGen window({}, {}, nullptr, std::move(start));
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    }
    new IconAfterFirstPaint(&window);
    window.show();
    if (onShown) onShown(window);
    return QApplication::exec();
}

}  // namespace quarnel
