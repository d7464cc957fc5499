#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "form/Face.h"
#include "form/Form.h"
#include "form/Layout.h"
#include "tests/support/ControlsTone.h"
#include "tests/support/FakeAudioOutput.h"

namespace quarnel::testing {

// A front end that records what the form shows and holds every dialog until the test answers it,
// as a front end with asynchronous dialogs would.
class FakeFace final : public FormFace {
public:
    struct Timer {
        int interval = 0;
        bool armed = false;
        int starts = 0;  // times it was armed, each restarting its count
        int stops = 0;   // times it was disarmed
    };
    struct Dialog {
        std::string kind{};   // "save", "information", "question", "warning", "store"
        std::string text{};   // the message, or the store's name
        std::string title{};  // a message box's
        SaveDialogRequest request{};
        std::vector<uint8_t> bytes{};
        std::function<void(std::optional<std::string>)> answerName{};
        std::function<void(bool)> answerBox{};
        std::function<void(std::string)> stored{};
    };

    std::map<std::string, std::string> captions;  // captions and shown values
    std::map<std::string, std::string> values;    // what a screen reader reads, as announced
    std::vector<std::string> announced;           // "control=text", in order
    std::map<std::string, bool> enabled;
    std::map<std::string, int> positions;
    std::map<std::string, int> maximums;
    std::map<std::string, Timer> timers;
    int repaints = 0;
    bool closeRequested = false;
    std::set<std::string> existing;  // names FileExists reports
    std::deque<Dialog> pending;      // asked, not answered yet
    std::map<std::string, std::vector<uint8_t>> files;  // what the store was given

    // The controls start as the layout builds them.
    FakeFace() {
        for (const ControlSpec& c : WindowLayout()) {
            captions[c.name] = c.caption;
            positions[c.name] = c.value;
            maximums[c.name] = c.maximum;
            enabled[c.name] = true;
        }
        for (const MenuSpec& m : WindowMenu()) enabled[m.name] = m.enabled;
    }

    void ShowValue(std::string_view c, std::string_view t) override {
        const std::string name = Known(c);
        if (values[name] != t) announced.push_back(name + "=" + std::string(t));
        values[name] = t;
        captions[name] = t;
    }
    void SetEnabled(std::string_view c, bool e) override { enabled[Known(c)] = e; }
    void SetValue(std::string_view c, int v, int m) override {
        positions[Known(c)] = v;
        maximums[Known(c)] = m;
    }
    void SetTimer(std::string_view t, int interval, bool armed) override {
        Timer& timer = timers[KnownTimer(t)];
        timer.interval = interval;
        timer.armed = armed;
        if (armed) ++timer.starts;
        else ++timer.stops;
    }
    void RepaintView() override { ++repaints; }
    void CloseWindow() override { closeRequested = true; }
    void AskSaveFileName(const SaveDialogRequest& r, std::function<void(std::optional<std::string>)> a) override {
        pending.push_back({.kind = "save", .request = r, .answerName = std::move(a)});
    }
    void ShowMessage(const Message& m, std::function<void(bool)> a) override {
        const char* kind = m.kind == MessageKind::Question  ? "question"
                           : m.kind == MessageKind::Warning ? "warning"
                                                            : "information";
        pending.push_back({.kind = kind, .text = m.text, .title = m.title, .answerBox = std::move(a)});
    }
    bool FileExists(std::string_view name) override { return existing.count(std::string(name)) != 0; }
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes, std::function<void(std::string)> d) override {
        pending.push_back({.kind = "store", .text = std::string(name), .bytes = std::move(bytes), .stored = std::move(d)});
    }

    // A name the form sends must be one of the window's controls or menu items, as a front end
    // finds only those.
    static std::string Known(std::string_view name) {
        if (FindControl(name)) return std::string(name);
        for (const MenuSpec& m : WindowMenu())
            if (name == m.name) return std::string(name);
        throw std::runtime_error("the window has no control named " + std::string(name));
    }
    // A front end makes the layout's timers only.
    static std::string KnownTimer(std::string_view name) {
        for (const TimerSpec& t : WindowTimers())
            if (name == t.name) return std::string(name);
        throw std::runtime_error("the window has no timer named " + std::string(name));
    }

    // The oldest open dialog; it must be of this kind.
    Dialog Take(const std::string& kind) {
        if (pending.empty() || pending.front().kind != kind) {
            const std::string open = pending.empty() ? "none" : pending.front().kind;
            throw std::runtime_error("expected a " + kind + " dialog, found " + open);
        }
        Dialog d = std::move(pending.front());
        pending.pop_front();
        return d;
    }
    void AnswerSave(std::optional<std::string> name) { Take("save").answerName(std::move(name)); }
    void AnswerYesNo(bool yes) { Take("question").answerBox(yes); }
    void Acknowledge(const std::string& kind) { Take(kind).answerBox(true); }
    // The store takes the file, or fails with this reason.
    void FinishStore(const std::string& failure = {}) {
        Dialog d = Take("store");
        if (failure.empty()) files[d.text] = d.bytes;
        d.stored(failure);
    }
};

// A form on the fake output and the fake face. The device's notifications wait until Pump
// hands them over, as an event loop would, one at a time.
struct FormFixture {
    FakeFace face;
    CivilDate today{2026, 12, 24};  // what the form's clock says
    std::deque<DeviceNotification> queued;
    FakeAudioOutput* fake = nullptr;
    std::unique_ptr<Form> form;

    int foldersAsked = 0;  // how often the form asked where the save dialog opens first

    explicit FormFixture(std::string saveFolder = {}, std::string separators = "/") {
        auto out = std::make_unique<FakeAudioOutput>([this](const DeviceNotification& n) { queued.push_back(n); });
        fake = out.get();
        auto folder = [this, saveFolder = std::move(saveFolder)] {
            ++foldersAsked;
            return saveFolder;
        };
        form = std::make_unique<Form>(face, std::move(out),
                                      FormPlatform{[this] { return today; }, std::move(separators), folder});
    }
    const GeneratorState& State() const { return form->State(); }
    void Pump() {
        while (!queued.empty()) {
            const DeviceNotification n = queued.front();
            queued.pop_front();
            form->OnDeviceNotification(n);
        }
    }
    void Play() {
        form->Click("PlayBtn");
        Pump();
    }
    // Playing, with buffer A once returned and refilled, as one second into a play.
    void PlayUntilBufferARefilled() {
        Play();
        fake->ReturnNext();
        Pump();
    }
    void EndPlay() {
        form->TimerFired("Timer1");
        Pump();
    }
};

// The data chunk of a WAV file as buffer A's first half would give it.
inline std::vector<uint8_t> DataOf(const std::vector<uint8_t>& file) {
    return {file.begin() + 44, file.begin() + 44 + 88400};
}
inline std::vector<uint8_t> BufferABytes(const SampleBuffer& a) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < 44200; ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(a[i]) & 0xFF));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(a[i]) >> 8));
    }
    return out;
}

}  // namespace quarnel::testing
