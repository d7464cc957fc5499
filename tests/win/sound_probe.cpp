// The form with a minimal face, playing through the waveOut output under a real message loop:
// what the Windows window does for sound, without its controls.
//
//   sound_probe [--queued FILE] STEP...
//     Name     a click on the control of that designer name
//     Name=N   the slider moved to N
//     @idle    waits until no play runs and the device is closed, then prints the controls
//     @file:P  waits until the file P exists
//
// Prints one line per event: "warning <text>" for each warning box (its line breaks as \n),
// "idle ..." at each @idle, with the samples queued so far. With --queued, FILE gets every buffer as it was
// queued, interleaved s16le: the stream the device should have played. Ends once the steps are done.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "form/Face.h"
#include "form/Form.h"
#include "playback/waveout/WaveOutOutput.h"
#include "tests/ui/TeeOutput.h"

namespace {

using namespace quarnel;

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kTimer2 = 2;
constexpr UINT_PTR kStepTimer = 3;
constexpr UINT kStepMs = 20;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string OneLine(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

class ProbeFace final : public FormFace {
public:
    explicit ProbeFace(HWND window) : window_(window) {}

    void ShowValue(std::string_view, std::string_view) override {}
    void SetEnabled(std::string_view, bool) override {}
    void SetValue(std::string_view, int, int) override {}
    void SetTimer(std::string_view timer, int intervalMs, bool armed) override {
        const UINT_PTR id = timer == "Timer1" ? kTimer1 : kTimer2;
        // Setting a timer again restarts its count, as the form expects.
        if (armed) {
            ::SetTimer(window_, id, static_cast<UINT>(intervalMs), nullptr);
        } else {
            ::KillTimer(window_, id);
        }
    }
    void RepaintView() override {}
    void CloseWindow() override {}
    void AskSaveFileName(const SaveDialogRequest&,
                         std::function<void(std::optional<std::string>)> answer) override {
        answer(std::nullopt);
    }
    void ShowMessage(const Message& m, std::function<void(bool)> answer) override {
        if (m.kind == MessageKind::Warning) Print("warning " + OneLine(m.text));
        answer(false);
    }
    bool FileExists(std::string_view) override { return false; }
    void StoreFile(std::string_view, std::vector<uint8_t>, std::function<void(std::string)> done) override {
        done({});
    }

private:
    HWND window_;
};

struct Probe {
    std::vector<std::string> steps;
    std::size_t next = 0;
    std::unique_ptr<Form> form;
    const std::vector<int16_t>* queued = nullptr;
    int exitCode = 0;

    bool Idle() const {
        return !form->State().playing && form->State().deviceHandle == 0 && form->Enabled("PlayBtn");
    }

    // Runs the steps until one has to wait; true when all are done.
    bool Advance() {
        while (next < steps.size()) {
            const std::string& step = steps[next];
            if (step == "@idle") {
                if (!Idle()) return false;
                Print("idle PlayBtn=" + std::to_string(form->Enabled("PlayBtn")) +
                      " Button14=" + std::to_string(form->Enabled("Button14")) +
                      " Timer1=" + std::to_string(form->TimerArmed("Timer1")) +
                      " Timer2=" + std::to_string(form->TimerArmed("Timer2")) +
                      " ProgressBar1=" + std::to_string(form->Value("ProgressBar1")) +
                      " queued=" + std::to_string(queued ? queued->size() : 0));
            } else if (step.starts_with("@file:")) {
                if (GetFileAttributesA(step.c_str() + 6) == INVALID_FILE_ATTRIBUTES) return false;
            } else if (const auto eq = step.find('='); eq != std::string::npos) {
                form->SliderMoved(step.substr(0, eq), std::atoi(step.c_str() + eq + 1));
            } else {
                form->Click(step);
            }
            ++next;
        }
        return true;
    }
};

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* probe = reinterpret_cast<Probe*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_TIMER && probe && probe->form) {
        if (wParam == kTimer1) probe->form->TimerFired("Timer1");
        if (wParam == kTimer2) probe->form->TimerFired("Timer2");
        if (wParam == kStepTimer && probe->Advance()) {
            KillTimer(hwnd, kStepTimer);
            PostQuitMessage(probe->exitCode);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    Probe probe;
    std::string queuedPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--queued" && i + 1 < argc) {
            queuedPath = argv[++i];
        } else {
            probe.steps.push_back(a);
        }
    }

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"QuarnelSoundProbe";
    RegisterClassExW(&wc);
    const HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, &probe);
    if (!window) {
        std::fprintf(stderr, "sound_probe: no window\n");
        return 2;
    }

    ProbeFace face(window);
    std::vector<int16_t> queued;
    Form* formForNotices = nullptr;
    auto output = std::make_unique<WaveOutOutput>([&formForNotices](const DeviceNotification& n) {
        // Posted from the output's window procedure, so the form may take it at once.
        if (formForNotices) formForNotices->OnDeviceNotification(n);
    });
    probe.form = std::make_unique<Form>(face, std::make_unique<testing::TeeOutput>(
                                                  std::move(output), queuedPath.empty() ? nullptr : &queued),
                                        FormPlatform{[] { return CivilDate{2026, 12, 24}; }, "\\/", {}});
    formForNotices = probe.form.get();
    probe.queued = &queued;
    SetTimer(window, kStepTimer, kStepMs, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    if (!queuedPath.empty()) {
        std::ofstream out(queuedPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(queued.data()),
                  static_cast<std::streamsize>(queued.size() * 2));
        if (!out) {
            std::fprintf(stderr, "sound_probe: cannot write %s\n", queuedPath.c_str());
            return 2;
        }
    }
    probe.form->FormClose();
    formForNotices = nullptr;
    probe.form.reset();
    DestroyWindow(window);
    return static_cast<int>(msg.wParam);
}
