#pragma once

namespace quarnel {

// Lets the window's font name fall back to a Japanese gothic that Debian ships, so the
// captions render as glyphs where the original font is not installed.
void InstallFontFallbacks();

}  // namespace quarnel
