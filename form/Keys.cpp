#include "form/Keys.h"

#include "form/Layout.h"

namespace quarnel {

namespace {

using A = KeyAction;

// The letter rows mirror the rows of "+" and "-", ten-thousands first.
// clang-format off
const KeyBinding kKeys[] = {
    {"Q", "Button1", A::Click}, {"W", "Button2", A::Click}, {"E", "Button3", A::Click},
    {"R", "Button4", A::Click}, {"T", "Button9", A::Click},
    {"A", "Button5", A::Click}, {"S", "Button6", A::Click}, {"D", "Button7", A::Click},
    {"F", "Button8", A::Click}, {"G", "Button10", A::Click},
    // P plays whatever has the focus; Space only when no button has it.
    {"P", "PlayBtn", A::Click}, {"Space", "PlayBtn", A::Click},
    {"Up", "LeftVolBar", A::StepUp}, {"Down", "LeftVolBar", A::StepDown},
    {"Right", "TrackBar1", A::StepUp}, {"Left", "TrackBar1", A::StepDown},
    // "+" typed with Shift (US "=", JIS ";") reaches the desktop as Ctrl++; Ctrl+= is the same
    // key unshifted on US layouts.
    {"Ctrl++", "", A::ZoomLarger, kDesktopKey}, {"Ctrl+=", "", A::ZoomLarger, kDesktopKey},
    {"Ctrl+-", "", A::ZoomSmaller, kDesktopKey}, {"Ctrl+0", "Button12", A::Click, kDesktopKey},
    {"+", "", A::ZoomLarger, kWebKey}, {"=", "", A::ZoomLarger, kWebKey},
    {"-", "", A::ZoomSmaller, kWebKey}, {"0", "Button12", A::Click, kWebKey},
};
// clang-format on

}  // namespace

std::span<const KeyBinding> KeyTable() {
    return kKeys;
}

const KeyBinding* FindKey(std::string_view key, KeyPlace place) {
    for (const KeyBinding& k : kKeys)
        if ((k.places & place) != 0 && key == k.key) return &k;
    return nullptr;
}

bool FocusKeepsKey(std::string_view key, std::string_view focused) {
    const ControlSpec* c = focused.empty() ? nullptr : FindControl(focused);
    if (!c) return false;
    if (c->kind == ControlKind::Button) return key == "Space";
    if (c->kind == ControlKind::TrackBar) return key == "Up" || key == "Down" || key == "Left" || key == "Right";
    return false;
}

}  // namespace quarnel
