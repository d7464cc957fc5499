#pragma once

#include <span>
#include <string_view>

namespace quarnel {

enum class KeyAction {
    Click,       // one click on the control
    StepUp,      // the slider one step up
    StepDown,    // the slider one step down
    ZoomLarger,  // the zoom button one step larger than the one in use ("1/4 x" -> "1 x" -> "4 x")
    ZoomSmaller,
};

// Where a key acts: a browser keeps Ctrl with +, - and 0 for its own zoom, which a teacher at a
// projector needs, so the page zooms the view with the plain keys instead.
enum KeyPlace : unsigned { kDesktopKey = 1, kWebKey = 2, kEveryKey = kDesktopKey | kWebKey };

struct KeyBinding {
    const char* key;      // Qt's portable text: "Q", "Space", "Up", "Ctrl++"
    const char* control;  // designer name; empty for the zoom steps
    KeyAction action;
    unsigned places = kEveryKey;
};

// Which key acts as which control.
std::span<const KeyBinding> KeyTable();

// The binding of a key in a place; null when the key does nothing there.
const KeyBinding* FindKey(std::string_view key, KeyPlace place);

// Whether the control that has the focus keeps the key for itself, as everywhere on a desktop
// and in a browser: Space presses a focused button, the arrows move a focused slider. The key
// then acts on that control and not as the table says. `focused` is the control's designer
// name, empty when none has the focus.
bool FocusKeepsKey(std::string_view key, std::string_view focused);

}  // namespace quarnel
