#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "engine/GeneratorState.h"
#include "export/WaveFile.h"
#include "playback/AudioOutput.h"
#include "ui/Dialogs.h"

class QAction;
class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace quarnel {

class PaintBox;

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(NotificationPoster)>;

// The main window: every control, the menu, the timers, and all their handlers. Controls carry
// their designer names as object names; find them with findChild.
class TDualWaveGen : public QMainWindow {
    Q_OBJECT

public:
    // Without a factory the window plays through the desktop's sound server; without dialogs
    // it asks through the real ones.
    explicit TDualWaveGen(AudioOutputFactory audio = {}, std::unique_ptr<Dialogs> dialogs = {},
                          QWidget* parent = nullptr);
    ~TDualWaveGen() override;

    const GeneratorState& State() const { return state_; }
    AudioOutput& Output() { return *audio_; }
    // How saves write their files; tests inject failures here.
    void SetWaveWriteOptions(WaveWriteOptions options) { writeOptions_ = std::move(options); }

    // Handlers.
    void VolUp(QObject* sender);
    void VolDn(QObject* sender);
    void FreqChange();
    void LeftVolBarChange();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void PlayBtnClick();
    void Button14Click();
    void TrackBar1Change();
    void Timer1Timer();
    void Timer2Timer();
    void WaveS1Click();
    void Exit1Click();

    // Operations.
    void ToneChange();
    void Start();
    void Stop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls the handlers work on.
    struct Controls {
        std::array<QLabel*, 5> digitLabels{};  // Label1, Label2, Label3, Label4, Label6
        QSlider* LeftVolBar = nullptr;
        QSlider* TrackBar1 = nullptr;
        QPushButton* PlayBtn = nullptr;
        QPushButton* Button14 = nullptr;
        QProgressBar* ProgressBar1 = nullptr;
        QLabel* Label10 = nullptr;
        PaintBox* PaintBox1 = nullptr;
        QWidget* GroupBox1 = nullptr;
        QTimer* Timer1 = nullptr;
        QTimer* Timer2 = nullptr;
        QAction* WaveS1 = nullptr;
    };

    void BuildMenu();
    void BuildControls();
    void ConnectHandlers();
    void BindKeys();
    void ZoomStep(int direction);
    void FormCreate();
    void FormDestroy();
    void EraseWave();
    void DrawWave(QPainter& painter);
    void PaintBox1Paint(QPainter& painter);
    void OnDeviceNotification(const DeviceNotification& n);
    // Brings the play buttons, timers and progress bar in line with the playback state.
    void UpdatePlayControls();
    // Runs the refresh once a play has ended, if a setting changed while it played.
    void RefreshAfterPlay();
    void ShowDigits();
    void ShowDigit(std::size_t index);
    // The whole frequency, as a screen reader reads it from the frequency group.
    void ShowFrequency();
    void StepDigit(QObject* sender, int delta);
    void SetZoom(ZoomMode zoom, const QString& caption);
    // Arms both timers with the bar's maximum in tenths of a second, then starts playing.
    void BeginTimedPlay(int tenths);
    void SaveTo(const QString& name);

    GeneratorState state_;
    Controls ui_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<AudioOutput> audio_;
    bool toneStale_ = false;  // buffer A and the trace lag behind the controls
    QString lastSaveFolder_;
    WaveWriteOptions writeOptions_;
};

}  // namespace quarnel
