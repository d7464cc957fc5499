#pragma once

#include <QMainWindow>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "export/posix/ReplaceFile.h"
#include "form/Face.h"
#include "form/Form.h"
#include "playback/AudioOutput.h"
#include "ui/Dialogs.h"

class QPainter;

namespace quarnel {

class PaintBox;

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(NotificationPoster)>;

// The main window in Qt: builds the controls from the layout table, hands their events to the
// form and shows what the form says. Controls carry their designer names as object names; find
// them with findChild.
class TDualWaveGen : public QMainWindow, private FormFace {
    Q_OBJECT

public:
    // Without a factory the window plays through the desktop's sound server; without dialogs
    // it asks through the real ones. The form starts from `start` (see MakeFormStart).
    explicit TDualWaveGen(AudioOutputFactory audio = {}, std::unique_ptr<Dialogs> dialogs = {},
                          QWidget* parent = nullptr, FormStart start = MakeFormStart());
    ~TDualWaveGen() override;

    Form& form() { return *form_; }
    const Form& form() const { return *form_; }
    // How saves write their files; tests inject failures here.
    void SetWaveWriteOptions(WaveWriteOptions options) { writeOptions_ = std::move(options); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands the oldest queued device notification to the form, on the UI thread.
    Q_INVOKABLE void TakeNotification();
    void BuildMenu();
    void BuildControls();
    void ConnectHandlers();
    void BindKeys();
    // The designer name of the control with the focus; empty when the window itself has it.
    std::string FocusedControl() const;
    void PaintBox1Paint(QPainter& painter);
    QObject* Named(std::string_view name) const;
    template <typename T>
    T* Named(std::string_view name) const;

    // The form's face.
    void ShowValue(std::string_view control, std::string_view text) override;
    void SetEnabled(std::string_view control, bool enabled) override;
    void SetValue(std::string_view control, int value, int maximum) override;
    void SetTimer(std::string_view timer, int intervalMs, bool armed) override;
    void RepaintView() override;
    void CloseWindow() override;
    void AskSaveFileName(const SaveDialogRequest& request,
                         std::function<void(std::optional<std::string>)> answer) override;
    void ShowMessage(const Message& message, std::function<void(bool)> answer) override;
    bool FileExists(std::string_view name) override;
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                   std::function<void(std::string failure)> done) override;

    std::mutex notificationsMutex_;
    std::deque<DeviceNotification> notifications_;     // posted by the device's thread
    std::unordered_map<std::string, QObject*> named_;  // every control, timer and menu item
    std::unique_ptr<Dialogs> dialogs_;
    WaveWriteOptions writeOptions_;
    std::unique_ptr<Form> form_;
};

}  // namespace quarnel
