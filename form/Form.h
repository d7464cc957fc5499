#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/GeneratorState.h"
#include "export/WaveFile.h"
#include "form/Face.h"
#include "form/Keys.h"
#include "playback/AudioOutput.h"
#include "view/Raster.h"

namespace quarnel {

// What the form is told once of the place it runs in.
struct FormPlatform {
    // Today's date in the user's time zone, asked at each save: the date a saved file carries.
    std::function<CivilDate()> today;
    // The characters that end a folder's name in a file name; the first joins a folder and a name.
    std::string pathSeparators = "/";
    // Where the save dialog opens the first time, asked when it first opens (finding the folder
    // may load system libraries the window's start does not need); none, or an empty answer,
    // where the front end has no folders.
    std::function<std::string()> saveFolder;
};

// What the form starts with: the generator's state after the start-up sequence and the first
// refill and trace of buffer A, and the view's first image. It depends on nothing but the
// program, so a front end may make it on another thread while its toolkit starts.
struct FormStart {
    GeneratorState state;
    ViewImage view;
};
FormStart MakeFormStart();

// The window's behaviour, whatever draws it: owns the GeneratorState and runs every handler. It
// speaks to its front end only through the face; everything runs on the UI thread, and the
// device's notifications must reach OnDeviceNotification there.
class Form {
public:
    // The face must accept calls at once: creating the form runs FormCreate, which shows the
    // start state.
    Form(FormFace& face, std::unique_ptr<AudioOutput> audio, FormPlatform platform,
         FormStart start = MakeFormStart());
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const GeneratorState& State() const { return state_; }
    AudioOutput& Output() { return *audio_; }
    const ViewImage& View() const { return view_; }

    // What the front end hands over: a click on a button or a menu item (a front end delivers
    // none from a greyed control), a slider moved by the user, a timer's expiry, a key. Each acts
    // as the control's own event.
    void Click(std::string_view control);
    void SliderMoved(std::string_view control, int position);
    void TimerFired(std::string_view timer);
    // Acts as one click on the key's control, and returns whether the form took the key: one of
    // the table's here that the focused control does not keep (FocusKeepsKey); a key the form
    // leaves is the focused control's own. Keys do nothing while a dialog is open, and a greyed
    // button ignores its key. `focused` names the control with the focus; empty for none.
    bool KeyPress(std::string_view key, KeyPlace place, std::string_view focused = {});
    // Sets the digits to a frequency given whole (a link to a tone), clamped as the digits clamp.
    void SetFrequency(int hz);
    // The window's close event: a play stops at once.
    void FormClose();
    void OnDeviceNotification(const DeviceNotification& n);

    // What the controls show, as the form last set them.
    bool Enabled(std::string_view control) const;
    int Value(std::string_view control) const;
    int Maximum(std::string_view control) const;
    bool TimerArmed(std::string_view timer) const;
    int TimerInterval(std::string_view timer) const;
    bool DialogOpen() const { return dialogs_ > 0; }

private:
    // Tests reach the untimed play and the refill of buffer A through it (tests/support).
    friend struct FormTestSeam;

    struct Timer {
        int interval = 0;
        bool armed = false;
    };
    struct Controls {
        int volume = 0;        // LeftVolBar
        int timerSeconds = 0;  // TrackBar1
        int progress = 0;      // ProgressBar1
        int progressMaximum = 0;
        bool playEnabled = true;   // PlayBtn
        bool timedEnabled = true;  // Button14
        bool saveEnabled = false;  // WaveS1
        Timer endTimer;            // kEndTimer
        Timer progressTimer;       // kProgressTimer
    };

    void FormCreate(FormStart start);
    void FormDestroy();

    // Handlers.
    void VolUp(int tag);
    void VolDn(int tag);
    void FreqChange();
    void LeftVolBarChange(int position);
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void PlayBtnClick();
    void Button14Click();
    void TrackBar1Change(int position);
    void Timer1Timer();
    void Timer2Timer();
    void WaveS1Click();
    void Exit1Click();

    // Operations.
    void ToneChange();
    void Start();
    void Stop();
    // Brings the play buttons, timers and progress bar in line with the playback state.
    void UpdatePlayControls();
    // Runs the refresh once a play has ended, if a setting changed while it played.
    void RefreshAfterPlay();

    // Draws the view's image anew from the traces and has the front end show it. Every drawing
    // starts from the teal background, so the old trace goes with it.
    void DrawWave();
    void StepDigit(int tag, int delta);
    void ShowDigits();
    void ShowDigit(std::size_t index);
    void ShowFrequency();
    void SetZoom(ZoomMode zoom, const char* button);
    void ZoomStep(int direction);
    void StepSlider(std::string_view control, int delta);
    // Arms both timers with the bar's maximum in tenths of a second, then starts playing.
    void BeginTimedPlay(int tenths);
    void SetEnabled(const char* control, bool& field, bool enabled);
    void SetProgress(int value);
    void SetTimer(const char* name, Timer& timer, int interval, bool armed);
    const Timer* FindTimer(std::string_view name) const;
    void ShowMessage(MessageKind kind, std::string text);
    void SaveChosen(std::string name);
    void SaveTo(const std::string& name);
    // Wraps a dialog's answer: it runs only while this form exists, and keys wait until then.
    template <typename... Args>
    std::function<void(Args...)> Answer(std::type_identity_t<std::function<void(Args...)>> then);

    FormFace& face_;
    FormPlatform platform_;
    GeneratorState state_;
    std::unique_ptr<AudioOutput> audio_;
    Controls ui_;
    ViewImage view_;
    bool toneStale_ = false;     // buffer A and the trace lag behind the controls
    bool deviceOpened_ = false;  // the open notice of the play's device has come
    std::optional<std::string> saveFolder_;  // the platform's, until a save has chosen another
    int dialogs_ = 0;              // dialogs open, waiting for their answer
    std::shared_ptr<Form*> self_;  // answers that arrive after the form has gone find null
};

}  // namespace quarnel
