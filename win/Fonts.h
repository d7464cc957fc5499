#pragma once

#include <string>

namespace quarnel {

// The face the window's text is drawn in: the window's own font where it is installed, else the
// first present of the Japanese faces that Windows brings, else the system's dialog face.
std::wstring ChooseFontFace();

}  // namespace quarnel
