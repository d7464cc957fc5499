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

// The face: every call goes to the page's object of the same names. A dialog's answer comes back
// later through WebForm's answer functions, by the number given here.
class WebFace final : public FormFace {
public:
    explicit WebFace(val page) : page_(std::move(page)) {}

    void SetCaption(std::string_view c, std::string_view t) override { page_.call<void>("setCaption", Text(c), Text(t)); }
    void ShowValue(std::string_view c, std::string_view t) override { page_.call<void>("showValue", Text(c), Text(t)); }
    void SetEnabled(std::string_view c, bool e) override { page_.call<void>("setEnabled", Text(c), e); }
    void SetValue(std::string_view c, int v) override { page_.call<void>("setValue", Text(c), v); }
    void SetMaximum(std::string_view c, int m) override { page_.call<void>("setMaximum", Text(c), m); }
    void SetTimer(std::string_view t, int interval, bool armed) override {
        page_.call<void>("setTimer", Text(t), interval, armed);
    }
    void RepaintView() override { page_.call<void>("repaintView"); }
    void CloseWindow() override { page_.call<void>("closeWindow"); }

    void AskSaveFileName(const SaveDialogRequest& r, std::function<void(std::optional<std::string>)> answer) override {
        const int id = next_++;
        names_[id] = std::move(answer);
        page_.call<void>("askSaveFileName", id, r.title, r.filterDescription, r.filterPattern, r.proposed);
    }
    void Information(std::string_view t, std::function<void()> done) override {
        const int id = next_++;
        done_[id] = std::move(done);
        page_.call<void>("information", id, Text(t));
    }
    void AskYesNo(std::string_view t, std::function<void(bool)> answer) override {
        const int id = next_++;
        yesNo_[id] = std::move(answer);
        page_.call<void>("askYesNo", id, Text(t));
    }
    void Warning(std::string_view t, std::function<void()> done) override {
        const int id = next_++;
        done_[id] = std::move(done);
        page_.call<void>("warning", id, Text(t));
    }
    bool FileExists(std::string_view name) override { return page_.call<bool>("fileExists", Text(name)); }
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes, std::function<void(std::string)> done) override {
        const int id = next_++;
        stored_[id] = std::move(done);
        // The page copies the bytes before this returns.
        page_.call<void>("storeFile", id, Text(name), val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
    }
    // The browser's clock in the user's time zone.
    CivilDate Today() override {
        const val now = val::global("Date").new_();
        return CivilDate{now.call<int>("getFullYear"), now.call<int>("getMonth") + 1, now.call<int>("getDate")};
    }
    // The page's names are plain file names; a "/" still ends a folder, as before.
    std::string_view PathSeparators() const override { return "/"; }

    void AnswerName(int id, val name) {
        auto answer = Take(names_, id);
        if (!answer) return;
        answer(name.isString() ? std::optional<std::string>(name.as<std::string>()) : std::nullopt);
    }
    void AnswerYesNo(int id, bool yes) {
        if (auto answer = Take(yesNo_, id)) answer(yes);
    }
    void Acknowledge(int id) {
        if (auto done = Take(done_, id)) done();
    }
    void Stored(int id, const std::string& failure) {
        if (auto done = Take(stored_, id)) done(failure);
    }

private:
    template <typename F>
    static F Take(std::map<int, F>& pending, int id) {
        auto it = pending.find(id);
        if (it == pending.end()) return {};
        F f = std::move(it->second);
        pending.erase(it);
        return f;
    }

    val page_;
    int next_ = 1;
    std::map<int, std::function<void(std::optional<std::string>)>> names_;
    std::map<int, std::function<void(bool)>> yesNo_;
    std::map<int, std::function<void()>> done_;
    std::map<int, std::function<void(std::string)>> stored_;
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
        form_ = std::make_unique<Form>(face_, std::move(audio));
    }
    WebForm(const WebForm&) = delete;
    WebForm& operator=(const WebForm&) = delete;

    void Click(const std::string& control) { form_->Click(control); }
    void SliderMoved(const std::string& control, int position) { form_->SliderMoved(control, position); }
    void TimerFired(const std::string& timer) { form_->TimerFired(timer); }
    // True when the form took the key; the page then keeps the browser from acting on it too.
    // `focused`: the window control with the focus, empty for none.
    bool KeyPress(const std::string& key, const std::string& focused) {
        return form_->KeyPress(key, kWebKey, focused);
    }
    void FormClose() { form_->FormClose(); }
    void Notify(const std::string& event, uint32_t handle, uint32_t id) { audio_->Deliver(event, handle, id); }

    void AnswerName(int id, val name) { face_.AnswerName(id, std::move(name)); }
    void AnswerYesNo(int id, bool yes) { face_.AnswerYesNo(id, yes); }
    void Acknowledge(int id) { face_.Acknowledge(id); }
    void Stored(int id, const std::string& failure) { face_.Stored(id, failure); }

    // The view's pixels, RGBA rows of 616, as a view over the module's memory: the page copies
    // them into its canvas at once.
    val ViewImage() const {
        const quarnel::ViewImage& v = form_->View();
        return val(emscripten::typed_memory_view(v.rgba.size(), v.rgba.data()));
    }
    bool Enabled(const std::string& control) const { return form_->Enabled(control); }
    bool Playing() const { return form_->State().playing; }
    int Frequency() const { return form_->State().left.frequency; }
    double Amplitude() const { return form_->State().left.amplitude; }
    int Zoom() const { return static_cast<int>(form_->State().zoomMode); }
    bool DialogOpen() const { return form_->DialogOpen(); }

private:
    WebFace face_;
    WebAudioOutput* audio_ = nullptr;
    std::unique_ptr<Form> form_;
};

// Appends s as a JSON string.
void Json(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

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

// The window as the page builds it: size, title, controls in creation order, the menu, the keys.
std::string LayoutJson() {
    std::string out = "{\"title\":";
    Json(out, kWindowTitle);
    out += ",\"width\":" + std::to_string(kClientWidth) + ",\"height\":" + std::to_string(kClientHeight);
    out += ",\"fontPixels\":" + std::to_string(kWindowFontPixels) + ",\"controls\":[";
    bool first = true;
    for (const ControlSpec& c : WindowLayout()) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        Json(out, c.name);
        out += ",\"kind\":";
        Json(out, KindName(c.kind));
        out += ",\"parent\":";
        Json(out, c.parent);
        out += ",\"left\":" + std::to_string(c.geometry.left) + ",\"top\":" + std::to_string(c.geometry.top) +
               ",\"width\":" + std::to_string(c.geometry.width) + ",\"height\":" + std::to_string(c.geometry.height);
        out += ",\"caption\":";
        Json(out, c.caption);
        out += ",\"fontPixels\":" + std::to_string(c.fontPixels) + ",\"bold\":" + (c.bold ? "true" : "false") +
               ",\"centred\":" + (c.centred ? "true" : "false") + ",\"colours\":";
        Json(out, ColoursName(c.colours));
        out += ",\"minimum\":" + std::to_string(c.minimum) + ",\"maximum\":" + std::to_string(c.maximum) +
               ",\"value\":" + std::to_string(c.value) + ",\"hidden\":" + (c.hidden ? "true" : "false") +
               ",\"readsValue\":" + (c.readsValue ? "true" : "false");
        out += ",\"accessibleName\":";
        Json(out, c.accessibleName);
        out += ",\"description\":";
        Json(out, ControlDescription(c, true));
        out += ",\"toolTip\":";
        Json(out, ControlToolTip(c, true));
        out += '}';
    }
    out += "],\"menu\":[";
    first = true;
    for (const MenuSpec& m : WindowMenu()) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        Json(out, m.name);
        out += ",\"parent\":";
        Json(out, m.parent);
        out += ",\"caption\":";
        Json(out, m.caption);
        out += std::string(",\"enabled\":") + (m.enabled ? "true" : "false") + ",\"hidden\":" + (m.hidden ? "true" : "false") + '}';
    }
    out += "],\"keys\":[";
    first = true;
    for (const KeyBinding& k : KeyTable()) {
        if ((k.places & kWebKey) == 0) continue;
        if (!first) out += ',';
        first = false;
        Json(out, k.key);
    }
    out += "]}";
    return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quarnel) {
    emscripten::function("layout", &LayoutJson);
    emscripten::class_<WebForm>("Form")
        .constructor<val, val>()
        .function("click", &WebForm::Click)
        .function("sliderMoved", &WebForm::SliderMoved)
        .function("timerFired", &WebForm::TimerFired)
        .function("keyPress", &WebForm::KeyPress)
        .function("formClose", &WebForm::FormClose)
        .function("notify", &WebForm::Notify)
        .function("answerName", &WebForm::AnswerName)
        .function("answerYesNo", &WebForm::AnswerYesNo)
        .function("acknowledge", &WebForm::Acknowledge)
        .function("stored", &WebForm::Stored)
        .function("viewImage", &WebForm::ViewImage)
        .function("enabled", &WebForm::Enabled)
        .function("playing", &WebForm::Playing)
        .function("frequency", &WebForm::Frequency)
        .function("amplitude", &WebForm::Amplitude)
        .function("zoom", &WebForm::Zoom)
        .function("dialogOpen", &WebForm::DialogOpen);
}

}  // namespace quarnel
