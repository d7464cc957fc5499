#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "view/Raster.h"

namespace quarnel {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The window's client area, below the menu bar.
inline constexpr int kClientWidth = 633;
inline constexpr int kClientHeight = 561;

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

// What a scheme other than Inherited stands for. The system's highlight-text colour, which reads
// on every theme, has no RGB here.
struct SchemeColours {
    std::optional<Rgb> text;        // empty: the control shows no text
    std::optional<Rgb> background;  // empty: the system's highlight-text colour
};
SchemeColours ColoursOf(Colours scheme);

// The parent of the controls that sit directly in the window.
inline constexpr const char* kClientArea = "ClientArea";

// One control of the window, by its designer name.
struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* parent;  // kClientArea, or another control's name
    Rect geometry;
    const char* caption = "";
    int fontPixels = 0;  // 0: the window's font
    bool bold = false;
    bool centred = false;
    Colours colours = Colours::Inherited;
    int tag = 0;   // the digit a digit button changes
    int step = 0;  // +1 or -1: which way that button turns it
    // A slider's or the progress bar's range and start; for a display that reads a value (a digit,
    // the frequency), the range a screen reader is told.
    int minimum = 0, maximum = 0, value = 0;
    bool hidden = false;
    const char* accessibleName = "";
    const char* description = "";
    const char* key = "";     // the key that acts as a click, as the tooltip and description name it
    const char* webKey = "";  // the key in a browser, where it differs from the desktop's
    bool readsValue = false;  // a screen reader reads what it shows as text and value
    const char* widest = "";  // a label's widest caption, when it shows more than one
};

// Every control of the window in creation order, which is also the order they stack in.
std::span<const ControlSpec> WindowLayout();

// The control of that name; null when there is none.
const ControlSpec* FindControl(std::string_view name);

// Where a control sits in the client area: its geometry is relative to its parent's.
Rect ClientRect(const ControlSpec& c);

// The tooltip of a keyed control: its name and its key. Empty for a control without a key.
std::string ControlToolTip(const ControlSpec& c, bool web = false);
// What a screen reader describes: the description and, for a keyed control, its key.
std::string ControlDescription(const ControlSpec& c, bool web = false);

// The window's menu bar, in order. A separator's caption is "-".
struct MenuSpec {
    const char* name;
    const char* parent;  // "" for a menu of the bar
    const char* caption;
    bool enabled = true;
    bool hidden = false;
    bool acts = false;  // choosing it is a click for the form; the others do nothing
};
std::span<const MenuSpec> WindowMenu();

// The window's timers, by designer name. The end timer ends a timed play, the progress timer
// steps its bar.
inline constexpr const char* kEndTimer = "Timer1";
inline constexpr const char* kProgressTimer = "Timer2";
struct TimerSpec {
    const char* name;
    int interval;   // milliseconds, as the window starts
    bool endsPlay;  // its expiry ends a play
};
std::span<const TimerSpec> WindowTimers();

inline constexpr const char* kWindowTitle = "正弦波発信器　Quarnel";
inline constexpr const char* kWindowFont = "ＭＳ Ｐゴシック";
inline constexpr int kWindowFontPixels = 12;

// The message boxes' titles, which the form gives every box (a question is titled as
// information is), and the question's buttons ("&" before the access key).
inline constexpr const char* kInformationTitle = "情報";
inline constexpr const char* kWarningTitle = "警告";
inline constexpr const char* kYesCaption = "はい(&Y)";
inline constexpr const char* kNoCaption = "いいえ(&N)";

}  // namespace quarnel
