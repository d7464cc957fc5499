#include <ctime>

#include "export/posix/ReplaceFile.h"

namespace quarnel {

CivilDate LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return CivilDate{};
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace quarnel
