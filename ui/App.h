#pragma once

#include <functional>

namespace quarnel {

class TDualWaveGen;

// The program: application set up, the main window shown centred, the event loop run.
// onShown runs once the window is shown (measurements hook in here).
int RunApplication(int& argc, char** argv, const std::function<void(TDualWaveGen&)>& onShown = {});

}  // namespace quarnel
