#pragma once

#include <windows.h>

#include <string>

namespace quarnel {

// The key as the key table names it, from a key-down message's virtual key and the modifiers held
// now; empty for a key it has not.
std::string KeyName(WPARAM vk);

}  // namespace quarnel
