#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// What the save dialog shows: its title, its one filter, and the name it proposes (with the
// folder to open in, where the front end has folders).
struct SaveDialogRequest {
    std::string title;
    std::string filterDescription;
    std::string filterPattern;  // "*.wav"
    std::string proposed;
};

// A message box's kind picks its icon and its buttons: OK for information and a warning,
// はい and いいえ (kYesCaption, kNoCaption) for a question.
enum class MessageKind { Information, Warning, Question };

struct Message {
    MessageKind kind = MessageKind::Information;
    std::string title;
    std::string text;
};

// The form's one way to its front end. Controls are addressed by their designer names. Texts
// are UTF-8. Dialogs are continuations: the front end calls the answer once, now (a modal
// dialog) or later (an asynchronous one), and may drop it when the window goes away.
class FormFace {
public:
    virtual ~FormFace() = default;

    // What a display control (a digit, the zoom box, the frequency group) shows to a screen
    // reader, announced when it changes. A label shows it as its caption too.
    virtual void ShowValue(std::string_view control, std::string_view text) = 0;
    // A button's, a slider's or a menu item's.
    virtual void SetEnabled(std::string_view control, bool enabled) = 0;
    // A slider's or the progress bar's position within its maximum (the minimum is the table's);
    // setting them runs no handler.
    virtual void SetValue(std::string_view control, int value, int maximum) = 0;
    // Armed: the timer counts its interval from now and calls the form at every expiry, until it
    // is disarmed. Setting a timer again restarts its count.
    virtual void SetTimer(std::string_view timer, int intervalMs, bool armed) = 0;
    // The view's image has changed; draw it again.
    virtual void RepaintView() = 0;
    virtual void CloseWindow() = 0;

    // The chosen name, or nothing when the user cancelled.
    virtual void AskSaveFileName(const SaveDialogRequest& request,
                                 std::function<void(std::optional<std::string>)> answer) = 0;
    // A modal message box with the form's title and text. The answer is true for はい, false
    // for いいえ or a box closed otherwise (Escape, its close button); an OK box answers true.
    virtual void ShowMessage(const Message& message, std::function<void(bool)> answer) = 0;

    // Whether saving under this name replaces something, so that the form must ask first.
    // A front end whose save dialog has asked already answers false.
    virtual bool FileExists(std::string_view name) = 0;
    // Stores the file under the chosen name; done gets the reason for the warning box, in
    // Japanese, or an empty text when the file is stored.
    virtual void StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                           std::function<void(std::string failure)> done) = 0;
};

}  // namespace quarnel
