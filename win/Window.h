#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "form/Face.h"
#include "form/Form.h"
#include "form/Layout.h"

struct IAccPropServices;

namespace quarnel {

class WaveOutOutput;

// The one window, TDualWaveGen: Win32 controls built from the layout table, each event handed to
// the form, the face done with the system's own controls and dialogs. It holds no rule.
class MainWindow final : private FormFace {
public:
    static constexpr const wchar_t* kClassName = L"TDualWaveGen";
    static constexpr const wchar_t* kViewClassName = L"TPaintBox";
    // A control's window id: this plus its place in the layout table; menu items from kMenuBase.
    static constexpr int kControlBase = 1000;
    static constexpr int kMenuBase = 100;

    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and shows it; false when the system refused.
    bool Create(int show);
    // The key the form takes, if it takes it: the message is then handled.
    bool TranslateKey(const MSG& msg);
    HWND Handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    void BuildMenu();
    void BuildControls();
    void Place();  // positions and fonts for the current DPI
    void Describe();
    void PaintView(HWND view, HDC dc);
    HFONT FontFor(const ControlSpec& c);
    int Scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
    HWND Control(std::string_view name) const;
    std::string NameOf(HWND hwnd) const;

    void ShowValue(std::string_view control, std::string_view text) override;
    void SetEnabled(std::string_view control, bool enabled) override;
    void SetValue(std::string_view control, int value, int maximum) override;
    void SetTimer(std::string_view timer, int intervalMs, bool armed) override;
    void RepaintView() override;
    void CloseWindow() override;
    void AskSaveFileName(const SaveDialogRequest& request,
                         std::function<void(std::optional<std::string>)> answer) override;
    void ShowMessage(const Message& message, std::function<void(bool)> answer) override;
    bool FileExists(std::string_view name) override;
    void StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                   std::function<void(std::string failure)> done) override;

    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
    HHOOK menuHook_ = nullptr;  // while a menu is open: Escape closes it
    UINT dpi_ = 96;
    std::wstring fontFace_;
    std::map<std::string, HWND, std::less<>> controls_;
    std::map<std::pair<int, bool>, HFONT> fonts_;  // by pixel size and weight, at the current DPI
    std::map<Colours, HBRUSH> schemeBrushes_;  // each colour scheme's background
    std::vector<uint32_t> viewPixels_;  // the form's view as BGRA for the DIB
    IAccPropServices* accessible_ = nullptr;
    WaveOutOutput* output_ = nullptr;  // the form's, kept for the check at a play's end
    std::unique_ptr<Form> form_;
};

}  // namespace quarnel
