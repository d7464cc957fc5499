// windows.h comes first: the other system headers need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <objbase.h>

#include "win/SystemCalls.h"
#include "win/Window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    int code = 1;
    HRESULT com = E_FAIL;
    {
        quarnel::MainWindow window;
        if (window.Create(show)) {
            // COM, for the save dialog and the screen readers' names, once the window is drawn:
            // ole32 and what it brings are loaded after the first paint.
            if (const auto init =
                    quarnel::SystemCall<decltype(&::CoInitializeEx)>(L"ole32.dll", "CoInitializeEx"))
                com = init(nullptr, COINIT_APARTMENTTHREADED);
            window.AfterFirstPaint();
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (window.TranslateKey(msg)) continue;
                if (::IsDialogMessageW(window.Handle(), &msg)) continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            code = static_cast<int>(msg.wParam);
        }
    }
    if (SUCCEEDED(com))
        if (const auto done =
                quarnel::SystemCall<decltype(&::CoUninitialize)>(L"ole32.dll", "CoUninitialize"))
            done();
    return code;
}
