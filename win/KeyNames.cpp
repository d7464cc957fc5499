#include "win/KeyNames.h"

namespace quarnel {

std::string KeyName(WPARAM vk) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    if (alt) return {};
    if (ctrl) {
        switch (vk) {
            case VK_OEM_PLUS:
            case VK_ADD:
                return "Ctrl++";
            case VK_OEM_MINUS:
            case VK_SUBTRACT:
                return "Ctrl+-";
            case '0':
            case VK_NUMPAD0:
                return "Ctrl+0";
            default:
                return {};
        }
    }
    // With Shift a letter, Space or an arrow is another key, one the table does not have.
    if (::GetKeyState(VK_SHIFT) < 0) return {};
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk));
    switch (vk) {
        case VK_SPACE:
            return "Space";
        case VK_UP:
            return "Up";
        case VK_DOWN:
            return "Down";
        case VK_LEFT:
            return "Left";
        case VK_RIGHT:
            return "Right";
        default:
            return {};
    }
}

}  // namespace quarnel
