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
        page_.call<void>("showMessage", id, m.kind, m.title, m.text);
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
    void Notify(DeviceEvent event, uint32_t handle, uint32_t id) { audio_->Deliver(event, handle, id); }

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

// The layout as the page reads it: the table's own records, declared once in the bindings
// below (and in quarnel.d.ts). The page never hands a record back, so a field's setter does
// nothing.
template <class>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
    using Type = Record;
};
template <auto Member>
std::string Read(const typename MemberOf<decltype(Member)>::Type& r) {
    return r.*Member;
}
template <class Record, class T>
void Unset(Record&, T) {}

std::string ControlDescriptionWeb(const ControlSpec& c) {
    return ControlDescription(c, true);
}
std::string ControlToolTipWeb(const ControlSpec& c) {
    return ControlToolTip(c, true);
}

std::string CssColour(Rgb c) {
    return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The question's buttons.
struct MessageBoxTexts {
    std::string yes = kYesCaption;
    std::string no = kNoCaption;
};

// A colour scheme as CSS; the system's highlight-text colour by its CSS name.
struct SchemeCss {
    Colours scheme = Colours::Inherited;
    std::string text;
    std::string background;
};

val Schemes() {
    val schemes = val::array();
    for (const Colours c : {Colours::WhiteOnBlack, Colours::BlackOnHighlightText, Colours::Teal}) {
        const SchemeColours s = ColoursOf(c);
        schemes.call<void>("push", SchemeCss{c, s.text ? CssColour(*s.text) : "",
                                             s.background ? CssColour(*s.background) : "HighlightText"});
    }
    return schemes;
}

// The window as the page builds it: controls in creation order, the menu bar in order.
struct PageLayout {
    std::string title = kWindowTitle;
    int width = kClientWidth;
    int height = kClientHeight;
    val controls = val::array(WindowLayout().begin(), WindowLayout().end());
    val menu = val::array(WindowMenu().begin(), WindowMenu().end());
    val timers = val::array(WindowTimers().begin(), WindowTimers().end());
    MessageBoxTexts messageBox;
    val colours = Schemes();
};

PageLayout LayoutValue() {
    return {};
}

}  // namespace

EMSCRIPTEN_BINDINGS(quarnel) {
    using emscripten::enum_;
    using emscripten::value_object;
    enum_<ControlKind>("ControlKind")
        .value("groupBox", ControlKind::GroupBox)
        .value("label", ControlKind::Label)
        .value("scaleMark", ControlKind::ScaleMark)
        .value("button", ControlKind::Button)
        .value("trackBar", ControlKind::TrackBar)
        .value("progressBar", ControlKind::ProgressBar)
        .value("panel", ControlKind::Panel)
        .value("paintBox", ControlKind::PaintBox)
        .value("scrollBar", ControlKind::ScrollBar);
    enum_<Colours>("Colours")
        .value("inherited", Colours::Inherited)
        .value("whiteOnBlack", Colours::WhiteOnBlack)
        .value("blackOnHighlightText", Colours::BlackOnHighlightText)
        .value("teal", Colours::Teal);
    enum_<DeviceEvent>("DeviceEvent")
        .value("open", DeviceEvent::Open)
        .value("done", DeviceEvent::Done)
        .value("close", DeviceEvent::Close)
        .value("lost", DeviceEvent::Lost);
    enum_<MessageKind>("MessageKind")
        .value("information", MessageKind::Information)
        .value("warning", MessageKind::Warning)
        .value("question", MessageKind::Question);
    value_object<Rect>("Rect")
        .field("left", &Rect::left)
        .field("top", &Rect::top)
        .field("width", &Rect::width)
        .field("height", &Rect::height);
    value_object<ControlSpec>("ControlSpec")
        .field("name", &Read<&ControlSpec::name>, &Unset<ControlSpec, std::string>)
        .field("kind", &ControlSpec::kind)
        .field("parent", &Read<&ControlSpec::parent>, &Unset<ControlSpec, std::string>)
        .field("geometry", &ControlSpec::geometry)
        .field("caption", &Read<&ControlSpec::caption>, &Unset<ControlSpec, std::string>)
        .field("fontPixels", &ControlSpec::fontPixels)
        .field("bold", &ControlSpec::bold)
        .field("centred", &ControlSpec::centred)
        .field("colours", &ControlSpec::colours)
        .field("minimum", &ControlSpec::minimum)
        .field("maximum", &ControlSpec::maximum)
        .field("value", &ControlSpec::value)
        .field("hidden", &ControlSpec::hidden)
        .field("readsValue", &ControlSpec::readsValue)
        .field("accessibleName", &Read<&ControlSpec::accessibleName>, &Unset<ControlSpec, std::string>)
        .field("description", &ControlDescriptionWeb, &Unset<ControlSpec, std::string>)
        .field("toolTip", &ControlToolTipWeb, &Unset<ControlSpec, std::string>);
    value_object<MenuSpec>("MenuSpec")
        .field("name", &Read<&MenuSpec::name>, &Unset<MenuSpec, std::string>)
        .field("parent", &Read<&MenuSpec::parent>, &Unset<MenuSpec, std::string>)
        .field("caption", &Read<&MenuSpec::caption>, &Unset<MenuSpec, std::string>)
        .field("enabled", &MenuSpec::enabled)
        .field("hidden", &MenuSpec::hidden)
        .field("acts", &MenuSpec::acts);
    value_object<TimerSpec>("TimerSpec")
        .field("name", &Read<&TimerSpec::name>, &Unset<TimerSpec, std::string>)
        .field("intervalMs", &TimerSpec::interval)
        .field("endsPlay", &TimerSpec::endsPlay);
    value_object<SchemeCss>("SchemeCss")
        .field("scheme", &SchemeCss::scheme)
        .field("text", &SchemeCss::text)
        .field("background", &SchemeCss::background);
    value_object<MessageBoxTexts>("MessageBoxTexts")
        .field("yes", &MessageBoxTexts::yes)
        .field("no", &MessageBoxTexts::no);
    value_object<PageLayout>("Layout")
        .field("title", &PageLayout::title)
        .field("width", &PageLayout::width)
        .field("height", &PageLayout::height)
        .field("controls", &PageLayout::controls)
        .field("menu", &PageLayout::menu)
        .field("timers", &PageLayout::timers)
        .field("messageBox", &PageLayout::messageBox)
        .field("colours", &PageLayout::colours);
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
