#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "form/Layout.h"
#include "ui/Dialogs.h"

namespace quarnel {

namespace {

QMessageBox::StandardButton RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    if (auto* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("OK"));
    if (auto* b = box.button(QMessageBox::Yes)) b->setText(QString::fromUtf8(kYesCaption));
    if (auto* b = box.button(QMessageBox::No)) b->setText(QString::fromUtf8(kNoCaption));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class QtDialogs final : public Dialogs {
public:
    QtDialogs() {
        // A QFileDialog writes its history to QtProject.conf among the user's settings when it
        // is destroyed, and nothing turns that off. The program keeps no settings and uses no
        // other QSettings, so the user's native settings are put where no file can be made.
        static const bool nowhere = [] {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
            return true;
        }();
        (void)nowhere;
    }
    std::optional<QString> AskSaveFileName(QWidget* parent, const QString& title, const QString& description,
                                           const QString& pattern, const QString& proposed) override {
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The save command asks about replacing a file itself and adds ".wav" itself.
        dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails |
                          QFileDialog::DontUseNativeDialog);
        dialog.setDefaultSuffix(QString());
        dialog.setNameFilter(description + QStringLiteral(" (") + pattern + QStringLiteral(")"));
        dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    bool ShowMessage(QWidget* parent, MessageKind kind, const QString& title, const QString& text) override {
        switch (kind) {
            case MessageKind::Question:
                return RunBox(parent, QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes;
            case MessageKind::Warning:
                return RunBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok) == QMessageBox::Ok;
            case MessageKind::Information:
                break;
        }
        return RunBox(parent, QMessageBox::Information, title, text, QMessageBox::Ok) == QMessageBox::Ok;
    }
};

}  // namespace

std::unique_ptr<Dialogs> MakeQtDialogs() {
    return std::make_unique<QtDialogs>();
}

}  // namespace quarnel
