#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "engine/GeneratorState.h"
#include "export/WaveFile.h"
#include "playback/AudioOutput.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPainter;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QTimer;

namespace quarnel {

// The dialogs the window asks through, so tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<QString> AskSaveFileName(QWidget* parent, const QString& title,
                                                   const QString& filterDescription,
                                                   const QString& filterPattern, const QString& proposed) = 0;
    virtual void Information(QWidget* parent, const QString& text) = 0;
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    virtual void Warning(QWidget* parent, const QString& text) = 0;
};

// The real ones: QFileDialog and QMessageBox.
std::unique_ptr<Dialogs> MakeQtDialogs();

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(NotificationPoster)>;

// The view's paint box: paints what its owner draws, on the panel's teal.
class PaintBox : public QWidget {
public:
    PaintBox(QWidget* parent, std::function<void(QPainter&)> paint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> paint_;
};

// The main window: every control, the menu, the timers, and all their handlers.
class TDualWaveGen : public QMainWindow {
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

    // Controls, by their designer names.
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
    QLabel *Label10, *Label11, *Label12, *Label13;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9,
        *Button10, *Button11, *Button12, *Button13, *Button14, *PlayBtn;
    QSlider *LeftVolBar, *TrackBar1;
    QProgressBar* ProgressBar1;
    QWidget* Panel2;
    PaintBox *PaintBox1, *PaintBox2, *PaintBox3;
    QScrollBar* HrznScrollBar;
    QTimer *Timer1, *Timer2;
    QMenu *FileF1, *Edit1, *About1;
    QAction *WaveS1, *N1, *Exit1, *N3, *N2;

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
    void BuildControls();
    void BuildMenu();
    void FormCreate();
    void FormDestroy();
    void EraseWave();
    void DrawWave(QPainter& painter);
    void PaintBox1Paint(QPainter& painter);
    void OnDeviceNotification(const DeviceNotification& n);
    // Brings the play buttons, timers and progress bar in line with the playback state.
    void UpdatePlayControls();
    void ShowDigits();
    void StepDigit(QObject* sender, int delta);
    void SetZoom(ZoomMode zoom, const QString& caption);
    // Arms both timers with the bar's maximum in tenths of a second, then starts playing.
    void BeginTimedPlay(int tenths);
    void SaveTo(const QString& name);

    GeneratorState state_;
    std::array<QLabel*, 5> digitLabels_{};
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<AudioOutput> audio_;
    QString lastSaveFolder_;
    WaveWriteOptions writeOptions_;
};

}  // namespace quarnel
