#pragma once

#include <QColor>
#include <QRect>
#include <functional>
#include <span>

class QPainter;
class QWidget;

namespace quarnel {

inline const QColor kTeal(0, 128, 128);
inline const QColor kYellow(255, 255, 0);

enum class ControlKind {
    GroupBox,
    Label,
    ScaleMark,
    Button,
    TrackBar,
    ProgressBar,
    Panel,
    PaintBox,
    ScrollBar
};

enum class Colours {
    Inherited,
    WhiteOnBlack,
    BlackOnHighlightText,  // the system's highlight-text colour as background
    Teal,
};

// One control of the window, by its designer name.
struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* parent;  // "ClientArea" is the window's client area
    QRect geometry;
    const char* caption = "";
    int fontPixels = 0;  // 0: the window's font
    bool bold = false;
    bool centred = false;
    Colours colours = Colours::Inherited;
    int tag = 0;  // the digit a "+" or "-" changes
    int minimum = 0, maximum = 0, value = 0;
    bool hidden = false;
    const char* accessibleName = "";
    const char* description = "";
    const char* key = "";     // the key that acts as a click, named in the tooltip and description
    bool readsValue = false;  // a screen reader reads what it shows as text and value
    const char* widest = "";  // a label's widest caption, when it shows more than one
};

// Every control of the window in creation order, which is also the order they stack in.
std::span<const ControlSpec> WindowLayout();

// Creates the controls of the layout below the client area, with their designer names as object
// names. Paint boxes paint with `paint`.
void BuildLayout(QWidget* clientArea, const std::function<void(QPainter&)>& paint);

// A coloured background that children inherit the window's button face over.
void SetBackground(QWidget* w, const QColor& colour);

}  // namespace quarnel
