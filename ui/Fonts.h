#pragma once

#include <QString>
#include <QStringList>

namespace quarnel {

// The Japanese gothic fonts a Debian, Ubuntu or Fedora desktop may have, in the order they
// stand in for the window's font: proportional ones first, the nearest to the original first.
QStringList JapaneseGothicFamilies();

// Lets the window's font name fall back to those fonts, in that order and before any other,
// so the captions render as glyphs where the original font is not installed.
void InstallFontFallbacks();

// The family the window's font resolves to: the designer's own where it is installed, else the
// first installed of its substitutes, else the designer's name (Qt then falls back as it can).
// Naming the installed family directly spares Qt a fontconfig fallback search for the missing
// one at every size and weight of the window; the font, and so every pixel, is the same.
QString WindowFontFamily();

// The line to print when none of those fonts is among the installed families, else empty.
QString MissingJapaneseFontNote(const QStringList& installedFamilies);

// Prints that line on stderr when it applies. Needs the application (reads the font database).
void WarnWithoutJapaneseFont();
// Loads the font configuration (several milliseconds of files). Qt's own call at the first
// font then returns at once; done on a thread of its own, it overlaps other start-up work.
void LoadFontConfiguration();

}  // namespace quarnel
