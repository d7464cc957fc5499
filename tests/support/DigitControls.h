#pragma once

#include <array>
#include <string_view>

#include "form/Layout.h"

namespace quarnel::support {

// The five digits' controls as the layout table has them, ten-thousands first, so that no test
// keeps a list of designer names of its own.

// The buttons that turn each digit one way: step +1 raises, -1 lowers.
inline std::array<const char*, 5> DigitButtons(int step) {
    std::array<const char*, 5> names{};
    for (const ControlSpec& c : WindowLayout())
        if (c.kind == ControlKind::Button && c.step == step && c.tag >= 1 && c.tag <= 5) names[c.tag - 1] = c.name;
    return names;
}

// The labels that show the digits.
inline std::array<const char*, 5> DigitLabels() {
    std::array<const char*, 5> names{};
    std::size_t n = 0;
    for (const ControlSpec& c : WindowLayout())
        if (c.kind == ControlKind::Label && std::string_view(c.parent) == "GroupBox1" && c.maximum == 9 && n < 5)
            names[n++] = c.name;
    return names;
}

}  // namespace quarnel::support
