#pragma once

#include <QString>
#include <QStringList>
#include <thread>

namespace quarnel {

// The Japanese gothic fonts a Debian, Ubuntu or Fedora desktop may have, in the order they
// stand in for the window's font: proportional ones first, the nearest to the original first.
QStringList JapaneseGothicFamilies();

// Lets the window's font name fall back to those fonts, in that order and before any other,
// so the captions render as glyphs where the original font is not installed.
void InstallFontFallbacks();

// The line to print when none of those fonts is among the installed families, else empty.
QString MissingJapaneseFontNote(const QStringList& installedFamilies);

// Prints that line on stderr when it applies. Needs the application (reads the font database).
void WarnWithoutJapaneseFont();
// Reads the font configuration (several milliseconds of files) on a thread of its own, so it
// overlaps the application's connection to the display. Join it before the first font is used.
[[nodiscard]] std::jthread PreloadFontConfiguration();

}  // namespace quarnel
