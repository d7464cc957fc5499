#pragma once

#include <QString>
#include <memory>
#include <optional>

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
    virtual void Information(QWidget* parent, const QString& text) = 0;
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    virtual void Warning(QWidget* parent, const QString& text) = 0;
};

// The real ones: QFileDialog and QMessageBox.
std::unique_ptr<Dialogs> MakeQtDialogs();

}  // namespace quarnel
