#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "form/Face.h"

class QWidget;

namespace quarnel {

// The dialogs the window asks through, so tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<QString> AskSaveFileName(QWidget* parent, const QString& title,
                                                   const QString& filterDescription,
                                                   const QString& filterPattern, const QString& proposed) = 0;
    // True for はい or OK.
    virtual bool ShowMessage(QWidget* parent, MessageKind kind, const QString& title, const QString& text) = 0;
};

// The real ones: QFileDialog and QMessageBox.
std::unique_ptr<Dialogs> MakeQtDialogs();

}  // namespace quarnel
