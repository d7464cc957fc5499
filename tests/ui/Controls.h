#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtGlobal>

#include "ui/WGenForm.h"

namespace quarnel::testing {

// A control of the window by its designer name; a missing one ends the test run at once.
template <typename T>
T* Control(const QObject& window, const char* name) {
    T* c = window.findChild<T*>(QLatin1String(name));
    if (!c) qFatal("the window has no %s named %s", T::staticMetaObject.className(), name);
    return c;
}

inline QPushButton* Button(const QObject& w, const char* name) {
    return Control<QPushButton>(w, name);
}
inline QLabel* Label(const QObject& w, const char* name) {
    return Control<QLabel>(w, name);
}
inline QSlider* Slider(const QObject& w, const char* name) {
    return Control<QSlider>(w, name);
}
inline QProgressBar* Progress(const QObject& w, const char* name) {
    return Control<QProgressBar>(w, name);
}
inline QTimer* Timer(const QObject& w, const char* name) {
    return Control<QTimer>(w, name);
}
inline QAction* Action(const QObject& w, const char* name) {
    return Control<QAction>(w, name);
}
inline QMenu* Menu(const QObject& w, const char* name) {
    return Control<QMenu>(w, name);
}
inline QWidget* Widget(const QObject& w, const char* name) {
    return Control<QWidget>(w, name);
}

// Whatever ended a play (the timer, a save, a failed open, a lost device), nothing plays and
// nothing is left armed or greyed. Empty when that holds, else what is wrong.
inline QString NotIdle(const TDualWaveGen& w) {
    if (w.form().State().playing) return QStringLiteral("still playing");
    if (Progress(w, "ProgressBar1")->value() != 0) return QStringLiteral("progress bar not cleared");
    if (!Button(w, "PlayBtn")->isEnabled() || !Button(w, "Button14")->isEnabled())
        return QStringLiteral("a play button stays disabled");
    if (Timer(w, "Timer1")->isActive() || Timer(w, "Timer2")->isActive())
        return QStringLiteral("a timer stays armed");
    return {};
}

#define QUARNEL_VERIFY_IDLE(window)                              \
    do {                                                         \
        const QString why = ::quarnel::testing::NotIdle(window); \
        QVERIFY2(why.isEmpty(), qPrintable(why));                \
    } while (false)

}  // namespace quarnel::testing
