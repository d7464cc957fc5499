// The boundary between the page and the C++ rules: the window's form with a face that calls the
// page, the layout the page builds its controls from, and the way back for the sound output's
// notifications and the dialogs' answers. See Bindings.md.
#include <emscripten/bind.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/Face.h"
#include "form/Form.h"
#include "form/Keys.h"
#include "form/Layout.h"
#include "web/module/WebAudioOutput.h"

namespace quarnel {

namespace {

using emscripten::val;

std::string Text(std::string_view s) {
    return std::string(s);
}

val Str(std::string_view s) {
    return val(std::string(s));
}

const char* MessageKindName(MessageKind k) {
    switch (k) {
        case MessageKind::Information: return "information";
        case MessageKind::Warning: return "warning";
        case MessageKind::Question: return "question";
    }
    return "";
}

// The browser's clock in the user's time zone.
CivilDate BrowserToday() {
    const val now = val::global("Date").new_();
    return CivilDate{now.call<int>("getFullYear"), now.call<int>("getMonth") + 1, now.call<int>("getDate")};
}

// The face: every call goes to the page's object of the same names. A dialog's or a store's
// answer comes back later through Form.answer, by the number given here.
class WebFace final : public FormFace {
public:
    explicit WebFace(val page) : page_(std::move(page)) {}

    void ShowValue(std::string_view c, std::string_view t) override { page_.call<void>("showValue", Text(c), Text(t)); }
    void SetEnabled(std::string_view c, bool e) override { page_.call<void>("setEnabled", Text(c), e); }
    void SetValue(std::string_view c, int v, int m) override { page_.call<void>("setValue", Text(c), v, m); }
    void SetTimer(std::string_view t, int interval, bool armed) override {
        page_.call<void>("setTimer", Text(t), interval, armed);
    }
    void RepaintView() override { page_.call<void>("repaintView"); }
    void CloseWindow() override { page_.call<void>("closeWindow"); }

    void AskSaveFileName(const SaveDialogRequest& r, std::function<void(std::optional<std::string>)> answer) override {
        const int id = Pending([answer = std::move(answer)](const val& name) {
            // Anything but a text is a cancel: no name, not an empty one.
            answer(name.isString() ? std::optional<std::string>(name.as<std::string>()) : std::nullopt);
        });
        page_.call<void>("askSaveFileName", id, r.title, r.filterDescription, r.filterPattern, r.proposed);
    }
    void ShowMessage(const Message& m, std::function<void(bool)> answer) override {
        const int id = Pending([answer = std::move(answer)](const val& yes) { answer(yes.isTrue()); });
        page_.call<void>("showMessage", id, Str(MessageKindName(m.kind)), m.title, m.text);
    }
    bool FileExists(std::string_view name) override { return page_.call<bool>("fileExists", Text(name)); }
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes, std::function<void(std::string)> done) override {
        const int id = Pending([done = std::move(done)](const val& failure) { done(failure.as<std::string>()); });
        // The page copies the bytes before this returns.
        page_.call<void>("storeFile", id, Text(name), val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
    }

    // Each number is answered once; a second answer, or one for a number never given, is dropped.
    void Answer(int id, const val& value) {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        auto answer = std::move(it->second);
        pending_.erase(it);
        answer(value);
    }

private:
    using Continuation = std::function<void(const val&)>;

    int Pending(Continuation answer) {
        const int id = next_++;
        pending_[id] = std::move(answer);
        return id;
    }

    val page_;
    int next_ = 1;
    std::map<int, Continuation> pending_;
};

// The window's rules for the page: one form over the page's face and its Web Audio output.
class WebForm {
public:
    WebForm(val page, val output) : face_(std::move(page)) {
        auto audio = std::make_unique<WebAudioOutput>(std::move(output), [this](const DeviceNotification& n) {
            // The page reports outside any call of ours, on its one thread: handle it now.
            if (form_) form_->OnDeviceNotification(n);
        });
        audio_ = audio.get();
        // The page's names are plain file names; a "/" still ends a folder, as before.
        form_ = std::make_unique<Form>(face_, std::move(audio), FormPlatform{BrowserToday, "/", {}});
    }
    WebForm(const WebForm&) = delete;
    WebForm& operator=(const WebForm&) = delete;

    void Click(const std::string& control) { form_->Click(control); }
    void SliderMoved(const std::string& control, int position) { form_->SliderMoved(control, position); }
    void TimerFired(const std::string& timer) { form_->TimerFired(timer); }
    void SetFrequency(int hz) { form_->SetFrequency(hz); }
    // True when the form took the key; the page then keeps the browser from acting on it too.
    // `focused`: the window control with the focus, empty for none.
    bool KeyPress(const std::string& key, const std::string& focused) {
        return form_->KeyPress(key, kWebKey, focused);
    }
    void FormClose() { form_->FormClose(); }
    void Notify(const std::string& event, uint32_t handle, uint32_t id) { audio_->Deliver(event, handle, id); }

    // The answer to the face's dialog or store call of that number: the chosen name (null when
    // cancelled), true for はい, the failure ('' when stored), or null for a closed message box.
    void Answer(int id, val value) { face_.Answer(id, value); }

    // The view's pixels, RGBA rows of 616, as a view over the module's memory: the page copies
    // them into its canvas at once.
    val ViewImage() const {
        const quarnel::ViewImage& v = form_->View();
        return val(emscripten::typed_memory_view(v.rgba.size(), v.rgba.data()));
    }
    // The tone's frequency, for the page's address.
    int Frequency() const { return form_->State().left.frequency; }
#ifdef QUARNEL_FORM_PROBES
    // What the form holds, for the page's tests only: the shipped module has none of these.
    bool Enabled(const std::string& control) const { return form_->Enabled(control); }
    bool Playing() const { return form_->State().playing; }
    double Amplitude() const { return form_->State().left.amplitude; }
    int Zoom() const { return static_cast<int>(form_->State().zoomMode); }
    bool DialogOpen() const { return form_->DialogOpen(); }
#endif

private:
    WebFace face_;
    WebAudioOutput* audio_ = nullptr;
    std::unique_ptr<Form> form_;
};

const char* KindName(ControlKind k) {
    switch (k) {
        case ControlKind::GroupBox: return "groupBox";
        case ControlKind::Label: return "label";
        case ControlKind::ScaleMark: return "scaleMark";
        case ControlKind::Button: return "button";
        case ControlKind::TrackBar: return "trackBar";
        case ControlKind::ProgressBar: return "progressBar";
        case ControlKind::Panel: return "panel";
        case ControlKind::PaintBox: return "paintBox";
        case ControlKind::ScrollBar: return "scrollBar";
    }
    return "";
}

const char* ColoursName(Colours c) {
    switch (c) {
        case Colours::Inherited: return "";
        case Colours::WhiteOnBlack: return "whiteOnBlack";
        case Colours::BlackOnHighlightText: return "blackOnHighlightText";
        case Colours::Teal: return "teal";
    }
    return "";
}

std::string CssColour(Rgb c) {
    return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

val ControlValue(const ControlSpec& c) {
    val o = val::object();
    o.set("name", Str(c.name));
    o.set("kind", Str(KindName(c.kind)));
    o.set("parent", Str(c.parent));
    o.set("left", c.geometry.left);
    o.set("top", c.geometry.top);
    o.set("width", c.geometry.width);
    o.set("height", c.geometry.height);
    o.set("caption", Str(c.caption));
    o.set("fontPixels", c.fontPixels);
    o.set("bold", c.bold);
    o.set("centred", c.centred);
    o.set("colours", Str(ColoursName(c.colours)));
    o.set("minimum", c.minimum);
    o.set("maximum", c.maximum);
    o.set("value", c.value);
    o.set("hidden", c.hidden);
    o.set("readsValue", c.readsValue);
    o.set("accessibleName", Str(c.accessibleName));
    o.set("description", Str(ControlDescription(c, true)));
    o.set("toolTip", Str(ControlToolTip(c, true)));
    return o;
}

val MenuValue(const MenuSpec& m) {
    val o = val::object();
    o.set("name", Str(m.name));
    o.set("parent", Str(m.parent));
    o.set("caption", Str(m.caption));
    o.set("enabled", m.enabled);
    o.set("hidden", m.hidden);
    o.set("acts", m.acts);
    return o;
}

val TimerValue(const TimerSpec& t) {
    val o = val::object();
    o.set("name", Str(t.name));
    o.set("intervalMs", t.interval);
    o.set("endsPlay", t.endsPlay);
    return o;
}

// A scheme's colours as CSS; the system's highlight-text colour by its CSS name.
val SchemeValue(Colours c) {
    const SchemeColours s = ColoursOf(c);
    val o = val::object();
    o.set("text", Str(s.text ? CssColour(*s.text) : ""));
    o.set("background", Str(s.background ? CssColour(*s.background) : "HighlightText"));
    return o;
}

// The window as the page builds it: size, title, controls in creation order, the menu, the
// timers, the question's buttons and the colour schemes. quarnel.d.ts declares its shape.
val LayoutValue() {
    val layout = val::object();
    layout.set("title", Str(kWindowTitle));
    layout.set("width", kClientWidth);
    layout.set("height", kClientHeight);
    val controls = val::array();
    for (const ControlSpec& c : WindowLayout()) controls.call<void>("push", ControlValue(c));
    layout.set("controls", controls);
    val menu = val::array();
    for (const MenuSpec& m : WindowMenu()) menu.call<void>("push", MenuValue(m));
    layout.set("menu", menu);
    val timers = val::array();
    for (const TimerSpec& t : WindowTimers()) timers.call<void>("push", TimerValue(t));
    layout.set("timers", timers);
    val texts = val::object();
    texts.set("yes", Str(kYesCaption));
    texts.set("no", Str(kNoCaption));
    layout.set("messageBox", texts);
    val schemes = val::object();
    for (const Colours c : {Colours::WhiteOnBlack, Colours::BlackOnHighlightText, Colours::Teal})
        schemes.set(ColoursName(c), SchemeValue(c));
    layout.set("colours", schemes);
    return layout;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quarnel) {
    emscripten::function("layout", &LayoutValue);
    emscripten::class_<WebForm>("Form")
        .constructor<val, val>()
        .function("click", &WebForm::Click)
        .function("sliderMoved", &WebForm::SliderMoved)
        .function("timerFired", &WebForm::TimerFired)
        .function("setFrequency", &WebForm::SetFrequency)
        .function("keyPress", &WebForm::KeyPress)
        .function("formClose", &WebForm::FormClose)
        .function("notify", &WebForm::Notify)
        .function("answer", &WebForm::Answer)
        .function("viewImage", &WebForm::ViewImage)
        .function("frequency", &WebForm::Frequency)
#ifdef QUARNEL_FORM_PROBES
        .function("enabled", &WebForm::Enabled)
        .function("playing", &WebForm::Playing)
        .function("amplitude", &WebForm::Amplitude)
        .function("zoom", &WebForm::Zoom)
        .function("dialogOpen", &WebForm::DialogOpen)
#endif
        ;
}

}  // namespace quarnel
