#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include "Controls.h"
#include "tests/support/ControlsTone.h"
#include "tests/support/FakeAudioOutput.h"
#include "ui/WGenForm.h"

namespace quarnel::testing {

// Answers the window's dialogs from a script and records what they were asked.
class ScriptedDialogs final : public Dialogs {
public:
    struct Log {
        QStringList information, warnings, questions;
        QStringList titles;  // of every message box, in order
        QString saveTitle, filterDescription, filterPattern, proposed;
        int saveDialogs = 0;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<std::deque<std::optional<QString>>> fileNames =
        std::make_shared<std::deque<std::optional<QString>>>();
    std::shared_ptr<bool> answerYes = std::make_shared<bool>(false);

    std::optional<QString> AskSaveFileName(QWidget*, const QString& title, const QString& description,
                                           const QString& pattern, const QString& proposed) override {
        ++log->saveDialogs;
        log->saveTitle = title;
        log->filterDescription = description;
        log->filterPattern = pattern;
        log->proposed = proposed;
        if (fileNames->empty()) return std::nullopt;
        auto name = fileNames->front();
        fileNames->pop_front();
        return name;
    }
    bool ShowMessage(QWidget*, MessageKind kind, const QString& title, const QString& text) override {
        log->titles << title;
        switch (kind) {
            case MessageKind::Question:
                log->questions << text;
                return *answerYes;
            case MessageKind::Warning:
                log->warnings << text;
                return true;
            case MessageKind::Information:
                break;
        }
        log->information << text;
        return true;
    }
};

// A window on the fake output, with scripted dialogs. With holdNotifications the device's
// notifications wait in `held` until DeliverOne hands the first to the window.
struct WindowFixture {
    FakeAudioOutput* fake = nullptr;
    std::deque<DeviceNotification> held;
    NotificationPoster windowPost;
    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    std::shared_ptr<std::deque<std::optional<QString>>> fileNames;
    std::shared_ptr<bool> answerYes;
    std::unique_ptr<TDualWaveGen> w;

    explicit WindowFixture(bool holdNotifications = false) {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted->log;
        fileNames = scripted->fileNames;
        answerYes = scripted->answerYes;
        w = std::make_unique<TDualWaveGen>(
            [this, holdNotifications](NotificationPoster post) {
                windowPost = std::move(post);
                NotificationPoster devicePost = windowPost;
                if (holdNotifications)
                    devicePost = [this](const DeviceNotification& n) { held.push_back(n); };
                auto out = std::make_unique<FakeAudioOutput>(std::move(devicePost));
                fake = out.get();
                return out;
            },
            std::move(scripted));
    }
    // Delivers the device's notifications, as the event loop does.
    // Notifications posted while handling one are delivered by a later round.
    void Pump() {
        for (int round = 0; round < 8; ++round) QCoreApplication::processEvents();
    }
    void DeliverOne() {
        if (held.empty()) return;
        windowPost(held.front());
        held.pop_front();
        QCoreApplication::processEvents();
    }
};

}  // namespace quarnel::testing
