#include "ui/WGenForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <mutex>

#include "export/posix/ReplaceFile.h"
#include "form/Keys.h"
#include "form/Layout.h"
#include "playback/pulse/PulseAudioOutput.h"
#include "ui/Accessible.h"
#include "ui/Fonts.h"
#include "ui/Layout.h"
#include "ui/PaintBox.h"

namespace quarnel {

namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Escape out of a menu closes it and gives the keys back. Qt's menu bar would keep the focus
// after it, its title lit, and take Space and the letters as its own; Alt+F still opens the menu.
class MenuBarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

TDualWaveGen::TDualWaveGen(AudioOutputFactory audio, std::unique_ptr<Dialogs> dialogs, QWidget* parent,
                           FormStart start)
    : QMainWindow(parent), dialogs_(dialogs ? std::move(dialogs) : MakeQtDialogs()) {
    // Notifications come from the device's thread; they are handled here, on the UI thread,
    // one at a time and in the order they were posted. They wait in a queue under a mutex of
    // ours, and the call queued to fetch each is made by name, so only Qt touches its memory:
    // a functor made on the device's thread would reach this one through Qt's futex, which
    // ThreadSanitizer cannot see, and now and then be reported as raced.
    NotificationPoster post = [this](const DeviceNotification& n) {
        {
            const std::lock_guard lock(notificationsMutex_);
            notifications_.push_back(n);
        }
        QMetaObject::invokeMethod(this, "TakeNotification", Qt::QueuedConnection);
    };
    std::unique_ptr<AudioOutput> output = audio ? audio(std::move(post)) : MakeDesktopAudioOutput(std::move(post));

    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font(WindowFontFamily());
    font.setPixelSize(kWindowFontPixels);
    setFont(font);

    InstallAccessibleValues();
    BuildMenu();
    BuildControls();
    ConnectHandlers();
    BindKeys();
    const auto home = [] { return QDir::homePath().toStdString(); };
    form_ = std::make_unique<Form>(static_cast<FormFace&>(*this), std::move(output),
                                   FormPlatform{LocalToday, "/", home}, std::move(start));
}

TDualWaveGen::~TDualWaveGen() {
    form_.reset();
}

// Each queued call takes the oldest notification: calls and notifications pair off in order, so
// each one is handled where its call stands among the other queued events.
void TDualWaveGen::TakeNotification() {
    DeviceNotification n;
    {
        const std::lock_guard lock(notificationsMutex_);
        if (notifications_.empty()) return;
        n = notifications_.front();
        notifications_.pop_front();
    }
    if (form_) form_->OnDeviceNotification(n);
}

QObject* TDualWaveGen::Named(std::string_view name) const {
    const auto it = named_.find(std::string(name));
    Q_ASSERT_X(it != named_.end(), "TDualWaveGen", std::string(name).c_str());
    return it == named_.end() ? nullptr : it->second;
}

template <typename T>
T* TDualWaveGen::Named(std::string_view name) const {
    return qobject_cast<T*>(Named(name));
}

void TDualWaveGen::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto* style = new MenuBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    std::unordered_map<std::string, QMenu*> menus;
    for (const MenuSpec& m : WindowMenu()) {
        QObject* made = nullptr;
        if (!*m.parent) {
            QMenu* menu = bar->addMenu(QString::fromUtf8(m.caption));
            menus[m.name] = menu;
            made = menu;
        } else {
            QMenu* menu = menus.at(m.parent);
            QAction* a = std::string_view(m.caption) == "-" ? menu->addSeparator()
                                                             : menu->addAction(QString::fromUtf8(m.caption));
            a->setEnabled(m.enabled);
            a->setVisible(!m.hidden);
            made = a;
        }
        made->setObjectName(QLatin1String(m.name));
        named_[m.name] = made;
    }
}

void TDualWaveGen::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QLatin1String(kClientArea));
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    setCentralWidget(client);
    BuildLayout(client, [this](QPainter& p) { PaintBox1Paint(p); });
    for (const ControlSpec& c : WindowLayout()) named_[c.name] = client->findChild<QWidget*>(QLatin1String(c.name));

    for (const TimerSpec& spec : WindowTimers()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(spec.name));
        t->setTimerType(Qt::PreciseTimer);  // two seconds must be two seconds
        named_[spec.name] = t;
    }

    // A fixed window: the client area stays 633 x 561 below the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TDualWaveGen::ConnectHandlers() {
    for (const ControlSpec& c : WindowLayout()) {
        if (c.kind == ControlKind::Button) {
            connect(Named<QPushButton>(c.name), &QPushButton::clicked, this, [this, name = c.name] {
                form_->Click(name);
            });
        } else if (c.kind == ControlKind::TrackBar) {
            connect(Named<QSlider>(c.name), &QSlider::valueChanged, this,
                    [this, name = c.name](int position) { form_->SliderMoved(name, position); });
        }
    }
    for (const TimerSpec& t : WindowTimers())
        connect(Named<QTimer>(t.name), &QTimer::timeout, this, [this, name = t.name] { form_->TimerFired(name); });
    for (const MenuSpec& m : WindowMenu())
        if (m.acts)
            connect(Named<QAction>(m.name), &QAction::triggered, this, [this, name = m.name] { form_->Click(name); });
}

// Window shortcuts are silent while a menu or a dialog is open. A key the focused control keeps
// never reaches its shortcut: the control takes the override and gets the key as Qt gives it.
void TDualWaveGen::BindKeys() {
    for (const KeyBinding& k : KeyTable()) {
        if ((k.places & kDesktopKey) == 0) continue;
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(k.key), QKeySequence::PortableText), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, key = k.key] { form_->KeyPress(key, kDesktopKey, FocusedControl()); });
    }
    for (const ControlSpec& c : WindowLayout())
        if (c.kind == ControlKind::Button || c.kind == ControlKind::TrackBar) Named(c.name)->installEventFilter(this);
    // Nothing has the focus at first: the window holds it, so that activating the window does not
    // hand it to the first button, and Tab starts from there.
    setFocusPolicy(Qt::NoFocus);
    setFocus(Qt::OtherFocusReason);
}

std::string TDualWaveGen::FocusedControl() const {
    const QWidget* f = focusWidget();
    return f && f != this ? f->objectName().toStdString() : std::string();
}

bool TDualWaveGen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText);
        if (FocusKeepsKey(text.toStdString(), watched->objectName().toStdString())) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Qt's push buttons take Enter only in dialogs; here it clicks as it does there.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat()) button->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDualWaveGen::closeEvent(QCloseEvent* event) {
    form_->FormClose();
    event->accept();
}

void TDualWaveGen::PaintBox1Paint(QPainter& p) {
    const ViewImage& view = form_->View();
    const QImage image(view.rgba.data(), view.width, view.height, view.width * 4, QImage::Format_RGBX8888);
    p.drawImage(0, 0, image);
}

void TDualWaveGen::ShowValue(std::string_view control, std::string_view text) {
    QWidget* w = Named<QWidget>(control);
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString old = l->text();
        l->setText(Text(text));
        AnnounceValue(l, old);
        return;
    }
    quarnel::ShowValue(w, Text(text));
}

void TDualWaveGen::SetEnabled(std::string_view control, bool enabled) {
    QObject* o = Named(control);
    if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(enabled);
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(enabled);
}

// The maximum first, so that the value is not clamped to the old one.
void TDualWaveGen::SetValue(std::string_view control, int value, int maximum) {
    QObject* o = Named(control);
    const QSignalBlocker quiet(o);
    if (auto* s = qobject_cast<QSlider*>(o)) {
        s->setMaximum(maximum);
        s->setValue(value);
    } else if (auto* p = qobject_cast<QProgressBar*>(o)) {
        p->setMaximum(maximum);
        p->setValue(value);
    }
}

void TDualWaveGen::SetTimer(std::string_view timer, int intervalMs, bool armed) {
    auto* t = Named<QTimer>(timer);
    if (armed) {
        t->start(intervalMs);
    } else {
        t->stop();
        t->setInterval(intervalMs);
    }
}

void TDualWaveGen::RepaintView() {
    Named<QWidget>("PaintBox1")->update();
}

void TDualWaveGen::CloseWindow() {
    close();
}

void TDualWaveGen::AskSaveFileName(const SaveDialogRequest& r, std::function<void(std::optional<std::string>)> answer) {
    const std::optional<QString> chosen = dialogs_->AskSaveFileName(
        this, Text(r.title), Text(r.filterDescription), Text(r.filterPattern), Text(r.proposed));
    answer(chosen ? std::optional<std::string>(chosen->toStdString()) : std::nullopt);
}

void TDualWaveGen::ShowMessage(const Message& m, std::function<void(bool)> answer) {
    answer(dialogs_->ShowMessage(this, m.kind, Text(m.title), Text(m.text)));
}

bool TDualWaveGen::FileExists(std::string_view name) {
    return WaveNameExists(std::filesystem::path(std::string(name)));
}

void TDualWaveGen::StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                             std::function<void(std::string failure)> done) {
    const WaveWriteResult result = ReplaceFile(std::filesystem::path(std::string(name)), bytes, writeOptions_);
    done(DescribeWaveWriteError(result));
}

}  // namespace quarnel
