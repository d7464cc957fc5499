#pragma once

#include <QString>

class QWidget;

namespace quarnel {

// Lets a screen reader read what a display control shows (a digit, the frequency, the zoom) as its
// text and, where it has a range (the properties "valueMinimum" and "valueMaximum"), as its
// value. Controls opt in with the property "readsValue"; their shown text is the property
// "valueText", or a label's own text. Install before the window is built.
void InstallAccessibleValues();

// Sets what `w` shows for a screen reader and announces the change.
void ShowValue(QWidget* w, const QString& text);

// Announces that a label that reads its own text has changed from `old`.
void AnnounceValue(QWidget* w, const QString& old);

}  // namespace quarnel
