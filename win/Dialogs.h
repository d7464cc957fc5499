#pragma once

#include <string>

namespace quarnel {

// The user's documents folder, where the save dialog opens the first time; empty when there is
// none to open in.
std::string DocumentsFolder();

}  // namespace quarnel
