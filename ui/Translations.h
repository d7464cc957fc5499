#pragma once

class QCoreApplication;

namespace quarnel {

// Loads Qt's own Japanese texts (the file dialog's labels, the standard buttons) whatever the
// locale, since the whole window is Japanese. Our own texts do not go through translation.
// False when Qt's Japanese catalogue is not installed; Qt's English texts stay then.
bool InstallQtJapanese(QCoreApplication& app);

}  // namespace quarnel
