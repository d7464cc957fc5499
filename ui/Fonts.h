#pragma once

#include <thread>

namespace quarnel {

// Lets the window's font name fall back to a Japanese gothic that Debian ships, so the
// captions render as glyphs where the original font is not installed.
void InstallFontFallbacks();

// Reads the font configuration (several milliseconds of files) on a thread of its own, so it
// overlaps the application's connection to the display. Join it before the first font is used.
[[nodiscard]] std::jthread PreloadFontConfiguration();

}  // namespace quarnel
