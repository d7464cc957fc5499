#include "form/Form.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "export/SaveName.h"
#include "form/Layout.h"
#include "playback/Playback.h"
#include "view/Trace.h"

namespace quarnel {

namespace {

constexpr std::array<const char*, 5> kDigitLabels = {"Label1", "Label2", "Label3", "Label4", "Label6"};
// The zoom buttons, smallest view first.
constexpr std::array<const char*, 3> kZoomButtons = {"Button11", "Button12", "Button13"};

// The first line is the one the program has always shown; the second says what to try.
constexpr const char* kDeviceFailed =
    "音源が対応できません！\n"
    "このコンピューターで音が出るかを確かめてから、もう一度ボタンを押してください。";
constexpr const char* kDeviceLost =
    "音源が使えなくなったため、音が止まりました。\n"
    "サウンドの設定と、スピーカーやヘッドホンの接続を確かめてください。";
constexpr const char* kSaveTitle = "Wave 保存";
constexpr const char* kSaveFilterDescription = "WAVE（.wav）";
constexpr const char* kSaveFilterPattern = "*.wav";
constexpr const char* kWrongExtension = "拡張子を.wavで保存してください！";
constexpr const char* kAskReplace = "同じファイルがあります,上書きしてよいですか！";
constexpr const char* kSaveFailed = "ファイルを保存できませんでした。\n";

int Initial(const char* control) {
    const ControlSpec* c = FindControl(control);
    return c ? c->value : 0;
}

int InitialInterval(const char* timer) {
    for (const TimerSpec& t : WindowTimers())
        if (std::string_view(timer) == t.name) return t.interval;
    return 0;
}

// Both channels' amplitude for a volume slider position; one outside the table keeps it.
void SetVolume(GeneratorState& state, int position) {
    if (position >= 0 && position < static_cast<int>(kVolumeTable.size()))
        state.left.amplitude = kVolumeTable[static_cast<std::size_t>(position)];
    state.right.amplitude = state.left.amplitude;
}

}  // namespace

FormStart MakeFormStart() {
    FormStart start;
    InitGeneratorState(start.state);
    // The first play sounds as the volume slider stands.
    SetVolume(start.state, Initial("LeftVolBar"));
    SynthWave(start.state);
    DrawView(start.state.mainTrace, start.state.shadowTrace, kViewWidth, kViewHeight, start.view);
    return start;
}

template <typename... Args>
std::function<void(Args...)> Form::Answer(std::type_identity_t<std::function<void(Args...)>> then) {
    ++dialogs_;
    auto answered = std::make_shared<bool>(false);
    return [alive = std::weak_ptr<Form*>(self_), answered, then = std::move(then)](Args... args) {
        const std::shared_ptr<Form*> self = alive.lock();
        if (!self || !*self || *answered) return;
        *answered = true;
        --(*self)->dialogs_;
        then(std::move(args)...);
    };
}

Form::Form(FormFace& face, std::unique_ptr<AudioOutput> audio, FormPlatform platform, FormStart start)
    : face_(face),
      platform_(std::move(platform)),
      audio_(std::move(audio)),
      self_(std::make_shared<Form*>(this)) {
    // A save asks for the date; a form without a clock is a fault of its front end.
    if (!platform_.today) throw std::invalid_argument("Form: no clock for today's date");
    ui_.volume = Initial("LeftVolBar");
    ui_.timerSeconds = Initial("TrackBar1");
    ui_.progressMaximum = FindControl("ProgressBar1")->maximum;
    ui_.endTimer.interval = InitialInterval(kEndTimer);
    ui_.progressTimer.interval = InitialInterval(kProgressTimer);
    face_.SetTimer(kEndTimer, ui_.endTimer.interval, false);
    face_.SetTimer(kProgressTimer, ui_.progressTimer.interval, false);
    FormCreate(std::move(start));
}

Form::~Form() {
    FormDestroy();
}

// The start state is what InitGeneratorState, the volume slider's position and the first
// ToneChange give; it is shown as ToneChange shows a new tone.
void Form::FormCreate(FormStart start) {
    state_ = std::move(start.state);
    view_ = std::move(start.view);
    toneStale_ = false;
    ShowFrequency();
    face_.RepaintView();
}

void Form::FormDestroy() {
    *self_ = nullptr;
    // Close the device and end its thread before the buffers it may read are freed.
    audio_.reset();
    ReleaseGeneratorState(state_);
}

void Form::Click(std::string_view control) {
    if (const ControlSpec* c = FindControl(control); c && c->kind == ControlKind::Button && c->tag != 0) {
        if (c->step > 0)
            VolUp(c->tag);
        else
            VolDn(c->tag);
    } else if (control == "Button11") {
        Button11Click();
    } else if (control == "Button12") {
        Button12Click();
    } else if (control == "Button13") {
        Button13Click();
    } else if (control == "PlayBtn") {
        PlayBtnClick();
    } else if (control == "Button14") {
        Button14Click();
    } else if (control == "WaveS1") {
        WaveS1Click();
    } else if (control == "Exit1") {
        Exit1Click();
    }
}

void Form::SliderMoved(std::string_view control, int position) {
    if (control == "LeftVolBar")
        LeftVolBarChange(position);
    else if (control == "TrackBar1")
        TrackBar1Change(position);
}

void Form::TimerFired(std::string_view timer) {
    if (timer == kEndTimer)
        Timer1Timer();
    else if (timer == kProgressTimer)
        Timer2Timer();
}

bool Form::KeyPress(std::string_view key, KeyPlace place, std::string_view focused) {
    const KeyBinding* k = FindKey(key, place);
    if (!k || FocusKeepsKey(key, focused)) return false;
    if (DialogOpen()) return true;
    switch (k->action) {
        case KeyAction::Click:
            if (Enabled(k->control)) Click(k->control);
            break;
        case KeyAction::StepUp:
            StepSlider(k->control, +1);
            break;
        case KeyAction::StepDown:
            StepSlider(k->control, -1);
            break;
        case KeyAction::ZoomLarger:
            ZoomStep(+1);
            break;
        case KeyAction::ZoomSmaller:
            ZoomStep(-1);
            break;
    }
    return true;
}

bool Form::Enabled(std::string_view control) const {
    if (control == "PlayBtn") return ui_.playEnabled;
    if (control == "Button14") return ui_.timedEnabled;
    if (control == "WaveS1") return ui_.saveEnabled;
    return true;
}

int Form::Value(std::string_view control) const {
    if (control == "LeftVolBar") return ui_.volume;
    if (control == "TrackBar1") return ui_.timerSeconds;
    if (control == "ProgressBar1") return ui_.progress;
    return 0;
}

int Form::Maximum(std::string_view control) const {
    if (control == "ProgressBar1") return ui_.progressMaximum;
    const ControlSpec* c = FindControl(control);
    return c ? c->maximum : 0;
}

const Form::Timer* Form::FindTimer(std::string_view name) const {
    return name == kEndTimer ? &ui_.endTimer : name == kProgressTimer ? &ui_.progressTimer : nullptr;
}

bool Form::TimerArmed(std::string_view timer) const {
    const Timer* t = FindTimer(timer);
    return t && t->armed;
}

int Form::TimerInterval(std::string_view timer) const {
    const Timer* t = FindTimer(timer);
    return t ? t->interval : 0;
}

// One step of a slider, as its arrow key moves it: at either end nothing moves and nothing runs.
void Form::StepSlider(std::string_view control, int delta) {
    const ControlSpec* c = FindControl(control);
    if (!c) return;
    const int now = Value(control);
    const int next = std::clamp(now + delta, c->minimum, c->maximum);
    if (next == now) return;
    face_.SetValue(control, next, c->maximum);
    SliderMoved(control, next);
}

// One zoom button larger or smaller than the one in use; at either end, that end's button again.
void Form::ZoomStep(int direction) {
    const int now = static_cast<int>(state_.zoomMode) - 1;
    const int next = std::clamp(now + direction, 0, 2);
    Click(kZoomButtons[static_cast<std::size_t>(next)]);
}

void Form::ToneChange() {
    // While playing, buffer A belongs to the device and keeps its old tone; it is brought up to
    // the controls once the play has ended.
    toneStale_ = state_.playing;
    SynthWave(state_);
    DrawWave();
}

void Form::DrawWave() {
    DrawView(state_.mainTrace, state_.shadowTrace, kViewWidth, kViewHeight, view_);
    face_.RepaintView();
}

void Form::RefreshAfterPlay() {
    if (toneStale_ && !state_.playing) ToneChange();
}

void Form::ShowDigits() {
    for (std::size_t i = 0; i < kDigitLabels.size(); ++i) ShowDigit(i);
}

void Form::ShowDigit(std::size_t i) {
    face_.ShowValue(kDigitLabels[i], std::to_string(state_.digitValues[i]));
}

void Form::ShowFrequency() {
    face_.ShowValue("GroupBox1", std::to_string(state_.left.frequency) + " Hz");
}

void Form::VolUp(int tag) {
    StepDigit(tag, +1);
}

void Form::VolDn(int tag) {
    StepDigit(tag, -1);
}

// The tag is the digit the button changes. Digits stop at 9 and 0; nothing carries.
void Form::StepDigit(int tag, int delta) {
    if (tag < 1 || tag > 5) return;
    int32_t& digit = state_.digitValues[static_cast<std::size_t>(tag - 1)];
    if (delta > 0 ? digit >= 9 : digit <= 0) return;
    digit += delta;
    ShowDigit(static_cast<std::size_t>(tag - 1));
    FreqChange();
}

void Form::FreqChange() {
    state_.left.frequency = DigitsFrequency(state_.digitValues);
    if (state_.left.frequency > kMaxFrequency) {
        state_.left.frequency = kMaxFrequency;
        state_.digitValues = FrequencyDigits(kMaxFrequency);
        ShowDigits();
    }
    if (state_.left.frequency < kMinFrequency) {
        state_.left.frequency = kMinFrequency;
        state_.digitValues = FrequencyDigits(kMinFrequency);
        ShowDigits();
    }
    state_.right.frequency = state_.left.frequency;
    ShowFrequency();
    ToneChange();
}

void Form::SetFrequency(int hz) {
    // Five digits hold at most 99999; FreqChange then clamps as after a click.
    state_.digitValues = FrequencyDigits(std::clamp(hz, 0, 99999));
    ShowDigits();
    FreqChange();
}

void Form::LeftVolBarChange(int position) {
    ui_.volume = position;
    SetVolume(state_, position);
    ToneChange();
}

void Form::Button11Click() {
    SetZoom(ZoomMode::Quarter, "Button11");
}

void Form::Button12Click() {
    SetZoom(ZoomMode::Normal, "Button12");
}

void Form::Button13Click() {
    SetZoom(ZoomMode::Fourfold, "Button13");
}

// The zoom box shows the caption of the button that chose the zoom.
void Form::SetZoom(ZoomMode zoom, const char* button) {
    state_.zoomMode = zoom;
    face_.ShowValue("Label10", FindControl(button)->caption);
    ToneChange();
}

void Form::PlayBtnClick() {
    if (state_.playing) return;
    SetTimer(kEndTimer, ui_.endTimer, 2000, ui_.endTimer.armed);
    BeginTimedPlay(20);
}

void Form::Button14Click() {
    if (state_.playing) return;
    BeginTimedPlay(ui_.endTimer.interval / 100);
}

void Form::BeginTimedPlay(int tenths) {
    ui_.progressMaximum = tenths;
    face_.SetValue("ProgressBar1", ui_.progress, tenths);
    state_.progressCount = 0;
    SetEnabled("Button14", ui_.timedEnabled, false);
    SetEnabled("PlayBtn", ui_.playEnabled, false);
    SetTimer(kEndTimer, ui_.endTimer, ui_.endTimer.interval, true);
    SetTimer(kProgressTimer, ui_.progressTimer, ui_.progressTimer.interval, true);
    Start();
}

void Form::TrackBar1Change(int position) {
    ui_.timerSeconds = position;
    // On a running timer this restarts its count, so the play lasts the new time from now.
    SetTimer(kEndTimer, ui_.endTimer, position * 1000, ui_.endTimer.armed);
}

void Form::Timer2Timer() {
    ++state_.progressCount;
    // The count passes the maximum when the timer slider lengthens a play; the bar stays full.
    SetProgress(std::min(state_.progressCount, ui_.progressMaximum));
}

void Form::Timer1Timer() {
    if (!state_.playing) return;
    Stop();
}

void Form::Exit1Click() {
    face_.CloseWindow();
}

void Form::FormClose() {
    playback::FormClose(state_, *audio_);
    UpdatePlayControls();
}

void Form::Start() {
    const OutputResult result = playback::Start(state_, *audio_);
    UpdatePlayControls();
    if (result != kOutputOk) {
        ShowMessage(MessageKind::Warning, kDeviceFailed);
        return;
    }
    deviceOpened_ = false;
    SetEnabled("WaveS1", ui_.saveEnabled, true);
}

void Form::Stop() {
    playback::Stop(state_, *audio_);
    // The reset has taken both buffers back from the device, so buffer A may be refilled now,
    // before a save that stopped the play writes it.
    RefreshAfterPlay();
    UpdatePlayControls();
}

void Form::OnDeviceNotification(const DeviceNotification& n) {
    if (!audio_) return;
    const bool playing = state_.playing;
    // A device lost before it ever opened (a sound that never started) is a failed open.
    const bool opened = deviceOpened_ || n.handle != state_.deviceHandle;
    if (n.event == DeviceEvent::Open && n.handle == state_.deviceHandle) deviceOpened_ = true;
    playback::Dispatch(state_, *audio_, n);
    RefreshAfterPlay();  // a lost device ends the play here
    UpdatePlayControls();
    // A device lost after a stop (the timer, a save, the close) ended nothing the user hears.
    if (n.event == DeviceEvent::Lost && playing && !state_.playing)
        ShowMessage(MessageKind::Warning, opened ? kDeviceLost : kDeviceFailed);
}

void Form::UpdatePlayControls() {
    if (state_.playing) {
        SetEnabled("PlayBtn", ui_.playEnabled, false);
        SetEnabled("Button14", ui_.timedEnabled, false);
        return;
    }
    // Whatever ended the play (the timer, a save, a failed open, a lost device), nothing
    // stays disabled or armed.
    SetProgress(0);
    SetEnabled("PlayBtn", ui_.playEnabled, true);
    SetEnabled("Button14", ui_.timedEnabled, true);
    SetTimer(kEndTimer, ui_.endTimer, ui_.endTimer.interval, false);
    SetTimer(kProgressTimer, ui_.progressTimer, ui_.progressTimer.interval, false);
}

void Form::SetEnabled(const char* control, bool& field, bool enabled) {
    field = enabled;
    face_.SetEnabled(control, enabled);
}

void Form::SetProgress(int value) {
    ui_.progress = value;
    face_.SetValue("ProgressBar1", value, ui_.progressMaximum);
}

// A box that only tells: the form goes on when it is closed.
void Form::ShowMessage(MessageKind kind, std::string text) {
    const char* title = kind == MessageKind::Warning ? kWarningTitle : kInformationTitle;
    face_.ShowMessage({kind, title, std::move(text)}, Answer<bool>([](bool) {}));
}

// A timer already disarmed stays quiet; one armed again restarts its count.
void Form::SetTimer(const char* name, Timer& timer, int interval, bool armed) {
    if (!armed && !timer.armed && timer.interval == interval) return;
    timer.interval = interval;
    timer.armed = armed;
    face_.SetTimer(name, interval, armed);
}

void Form::WaveS1Click() {
    if (state_.playing) Stop();
    const std::string proposed = ProposedWaveName(state_.left.frequency);
    std::string initial = proposed;
    const std::string_view separators = platform_.pathSeparators;
    if (!saveFolder_) saveFolder_ = platform_.saveFolder ? platform_.saveFolder() : std::string();
    if (const std::string& folder = *saveFolder_; !folder.empty()) {
        initial = folder;
        if (separators.find(folder.back()) == std::string_view::npos) initial += separators.front();
        initial += proposed;
    }
    face_.AskSaveFileName({kSaveTitle, kSaveFilterDescription, kSaveFilterPattern, std::move(initial)},
                          Answer<std::optional<std::string>>([this](std::optional<std::string> chosen) {
                              if (chosen) SaveChosen(std::move(*chosen));
                          }));
}

void Form::SaveChosen(std::string name) {
    const std::string_view separators = platform_.pathSeparators;
    const std::string_view ext = FileExtension(name, separators);
    if (ext.empty()) {
        name += ".wav";
    } else if (ext != ".wav") {
        ShowMessage(MessageKind::Information, kWrongExtension);
        return;
    }
    // The dialog opens where the last save went. The folder keeps its final separator, so that
    // a root such as / or C:\ stays one.
    if (const std::size_t slash = name.find_last_of(separators); slash != std::string::npos)
        saveFolder_ = name.substr(0, slash + 1);
    if (face_.FileExists(name)) {
        // A question is titled as information is.
        face_.ShowMessage({MessageKind::Question, kInformationTitle, kAskReplace},
                          Answer<bool>([this, name](bool yes) {
                              if (yes) SaveTo(name);
                          }));
        return;
    }
    SaveTo(name);
}

void Form::SaveTo(const std::string& name) {
    face_.StoreFile(name, BuildWaveFile(state_, platform_.today()),
                    Answer<std::string>([this, name](std::string failure) {
                        if (failure.empty()) return;
                        ShowMessage(MessageKind::Warning, kSaveFailed + name + "\n" + failure);
                    }));
}

}  // namespace quarnel
