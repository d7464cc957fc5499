// The boundary between the page and the window's rules; Bindings.md describes it.
#include <emscripten/bind.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "form/Face.h"
#include "form/Form.h"
#include "form/Keys.h"
#include "form/Layout.h"
#include "web/module/WebAudioOutput.h"

namespace quarnel {

namespace {

using emscripten::val;

// The form's face, implemented by the page's script. A dialog gets a number; the page answers
// it later through the form, which hands the answer on once.
class WebFace final : public FormFace {
public:
    explicit WebFace(val face) : face_(std::move(face)) {}

    void SetCaption(std::string_view control, std::string_view text) override {
        face_.call<void>("setCaption", std::string(control), std::string(text));
    }
    void ShowValue(std::string_view control, std::string_view text) override {
        face_.call<void>("showValue", std::string(control), std::string(text));
    }
    void SetEnabled(std::string_view control, bool enabled) override {
        face_.call<void>("setEnabled", std::string(control), enabled);
    }
    void SetValue(std::string_view control, int value) override {
        face_.call<void>("setValue", std::string(control), value);
    }
    void SetMaximum(std::string_view control, int maximum) override {
        face_.call<void>("setMaximum", std::string(control), maximum);
    }
    void SetTimer(std::string_view timer, int intervalMs, bool armed) override {
        face_.call<void>("setTimer", std::string(timer), intervalMs, armed);
    }
    void RepaintView() override { face_.call<void>("repaintView"); }
    void CloseWindow() override { face_.call<void>("closeWindow"); }

    void AskSaveFileName(const SaveDialogRequest& request,
                         std::function<void(std::optional<std::string>)> answer) override {
        val r = val::object();
        r.set("title", request.title);
        r.set("filterDescription", request.filterDescription);
        r.set("filterPattern", request.filterPattern);
        r.set("proposed", request.proposed);
        face_.call<void>("askSaveFileName", Keep(names_, std::move(answer)), r);
    }
    void Information(std::string_view text, std::function<void()> done) override {
        face_.call<void>("information", Keep(dones_, std::move(done)), std::string(text));
    }
    void AskYesNo(std::string_view text, std::function<void(bool)> answer) override {
        face_.call<void>("askYesNo", Keep(yesNos_, std::move(answer)), std::string(text));
    }
    void Warning(std::string_view text, std::function<void()> done) override {
        face_.call<void>("warning", Keep(dones_, std::move(done)), std::string(text));
    }
    bool FileExists(std::string_view name) override {
        return face_.call<bool>("fileExists", std::string(name));
    }
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                   std::function<void(std::string failure)> done) override {
        // The page copies the bytes before this returns.
        face_.call<void>("storeFile", Keep(stores_, std::move(done)), std::string(name),
                         val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
    }

    void AnswerName(int id, const val& name) {
        Run(names_, id, name.isString() ? std::optional<std::string>(name.as<std::string>()) : std::nullopt);
    }
    void AnswerYesNo(int id, bool yes) { Run(yesNos_, id, yes); }
    void AnswerDone(int id) { Run(dones_, id); }
    void AnswerStored(int id, const std::string& failure) { Run(stores_, id, failure); }

private:
    template <typename F>
    int Keep(std::map<int, F>& pending, F answer) {
        const int id = ++lastId_;
        pending.emplace(id, std::move(answer));
        return id;
    }
    template <typename F, typename... Args>
    void Run(std::map<int, F>& pending, int id, Args&&... args) {
        const auto it = pending.find(id);
        if (it == pending.end()) return;
        F answer = std::move(it->second);
        pending.erase(it);
        answer(std::forward<Args>(args)...);
    }

    val face_;
    int lastId_ = 0;
    std::map<int, std::function<void(std::optional<std::string>)>> names_;
    std::map<int, std::function<void(bool)>> yesNos_;
    std::map<int, std::function<void()>> dones_;
    std::map<int, std::function<void(std::string)>> stores_;
};

// The window's rules for the page: the form over the page's face and sound output.
class WebForm {
public:
    WebForm(val face, val output) : face_(std::move(face)) {
        auto audio = std::make_unique<WebAudioOutput>(std::move(output), [this](const DeviceNotification& n) {
            // The page's output reports outside any call of ours, as a queued event would.
            if (form_) form_->OnDeviceNotification(n);
        });
        audio_ = audio.get();
        form_ = std::make_unique<Form>(face_, std::move(audio));
    }

    void Click(const std::string& control) { form_->Click(control); }
    void SliderMoved(const std::string& control, int position) { form_->SliderMoved(control, position); }
    void TimerFired(const std::string& timer) { form_->TimerFired(timer); }
    bool KeyPress(const std::string& key) { return form_->KeyPress(key, kWebKey); }
    void FormClose() { form_->FormClose(); }
    void Notify(const std::string& event, uint32_t handle, uint32_t id) {
        audio_->Deliver(event, handle, id);
    }

    void AnswerName(int id, const val& name) { face_.AnswerName(id, name); }
    void AnswerYesNo(int id, bool yes) { face_.AnswerYesNo(id, yes); }
    void AnswerDone(int id) { face_.AnswerDone(id); }
    void AnswerStored(int id, const std::string& failure) { face_.AnswerStored(id, failure); }

    bool Enabled(const std::string& control) const { return form_->Enabled(control); }
    int Value(const std::string& control) const { return form_->Value(control); }
    bool DialogOpen() const { return form_->DialogOpen(); }

    // The view's pixels as RGBA rows, valid until the next repaint: the page copies them into its
    // ImageData at once.
    val ViewPixels() const {
        const ViewImage& v = form_->View();
        return val(emscripten::typed_memory_view(v.rgba.size(), v.rgba.data()));
    }
    int ViewWidth() const { return form_->View().width; }
    int ViewHeight() const { return form_->View().height; }

private:
    WebFace face_;
    WebAudioOutput* audio_ = nullptr;  // owned by the form
    std::unique_ptr<Form> form_;
};

const char* KindName(ControlKind kind) {
    switch (kind) {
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

const char* ColoursName(Colours colours) {
    switch (colours) {
        case Colours::Inherited: return "inherited";
        case Colours::WhiteOnBlack: return "whiteOnBlack";
        case Colours::BlackOnHighlightText: return "blackOnHighlightText";
        case Colours::Teal: return "teal";
    }
    return "";
}

// The layout table as plain objects, in creation order, for the page to build its controls from.
val Layout() {
    val out = val::array();
    for (const ControlSpec& c : WindowLayout()) {
        val o = val::object();
        o.set("name", std::string(c.name));
        o.set("kind", std::string(KindName(c.kind)));
        o.set("parent", std::string(c.parent));
        o.set("left", c.geometry.left);
        o.set("top", c.geometry.top);
        o.set("width", c.geometry.width);
        o.set("height", c.geometry.height);
        o.set("caption", std::string(c.caption));
        o.set("fontPixels", c.fontPixels);
        o.set("bold", c.bold);
        o.set("centred", c.centred);
        o.set("colours", std::string(ColoursName(c.colours)));
        o.set("tag", c.tag);
        o.set("minimum", c.minimum);
        o.set("maximum", c.maximum);
        o.set("value", c.value);
        o.set("hidden", c.hidden);
        o.set("accessibleName", std::string(c.accessibleName));
        o.set("description", ControlDescription(c));
        o.set("toolTip", ControlToolTip(c));
        o.set("key", std::string(c.key));
        o.set("readsValue", c.readsValue);
        o.set("widest", std::string(c.widest));
        out.call<void>("push", o);
    }
    return out;
}

val Menu() {
    val out = val::array();
    for (const MenuSpec& m : WindowMenu()) {
        val o = val::object();
        o.set("name", std::string(m.name));
        o.set("parent", std::string(m.parent));
        o.set("caption", std::string(m.caption));
        o.set("enabled", m.enabled);
        o.set("hidden", m.hidden);
        out.call<void>("push", o);
    }
    return out;
}

// The keys that act in the page, by the form's names ("Q", "Space", "Up", ...).
val Keys() {
    val out = val::array();
    for (const KeyBinding& k : KeyTable()) {
        if (!(k.places & kWebKey)) continue;
        val o = val::object();
        o.set("key", std::string(k.key));
        o.set("control", std::string(k.control));
        out.call<void>("push", o);
    }
    return out;
}

val Window() {
    val o = val::object();
    o.set("title", std::string(kWindowTitle));
    o.set("width", kClientWidth);
    o.set("height", kClientHeight);
    o.set("fontPixels", kWindowFontPixels);
    return o;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quarnel) {
    emscripten::class_<WebForm>("Form")
        .constructor<val, val>()
        .function("click", &WebForm::Click)
        .function("sliderMoved", &WebForm::SliderMoved)
        .function("timerFired", &WebForm::TimerFired)
        .function("keyPress", &WebForm::KeyPress)
        .function("formClose", &WebForm::FormClose)
        .function("deviceNotification", &WebForm::Notify)
        .function("answerName", &WebForm::AnswerName)
        .function("answerYesNo", &WebForm::AnswerYesNo)
        .function("answerDone", &WebForm::AnswerDone)
        .function("answerStored", &WebForm::AnswerStored)
        .function("enabled", &WebForm::Enabled)
        .function("value", &WebForm::Value)
        .function("dialogOpen", &WebForm::DialogOpen)
        .function("viewPixels", &WebForm::ViewPixels)
        .function("viewWidth", &WebForm::ViewWidth)
        .function("viewHeight", &WebForm::ViewHeight);
    emscripten::function("layout", &Layout);
    emscripten::function("menu", &Menu);
    emscripten::function("keys", &Keys);
    emscripten::function("window", &Window);
}

}  // namespace quarnel
