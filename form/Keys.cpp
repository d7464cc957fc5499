#include "form/Keys.h"

#include <iterator>
#include <vector>

#include "form/Layout.h"

namespace quarnel {

namespace {

using A = KeyAction;

// The letters of the "+" and "-" buttons are the layout's; these are the other keys.
// clang-format off
const KeyBinding kOtherKeys[] = {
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

std::vector<KeyBinding> BuildKeys() {
    std::vector<KeyBinding> keys;
    for (const ControlSpec& c : WindowLayout())
        if (c.kind == ControlKind::Button && c.step != 0 && *c.key) keys.push_back({c.key, c.name, A::Click});
    keys.insert(keys.end(), std::begin(kOtherKeys), std::end(kOtherKeys));
    return keys;
}

}  // namespace

std::span<const KeyBinding> KeyTable() {
    static const std::vector<KeyBinding> keys = BuildKeys();
    return keys;
}

const KeyBinding* FindKey(std::string_view key, KeyPlace place) {
    for (const KeyBinding& k : KeyTable())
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
