#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/WaveFile.h"

namespace quarnel {

// What the save dialog shows: its title, its one filter, and the name it proposes (with the
// folder to open in, where the front end has folders).
struct SaveDialogRequest {
    std::string title;
    std::string filterDescription;
    std::string filterPattern;
    std::string proposed;
};

// The form's one way to its front end. Controls are addressed by their designer names. Texts
// are UTF-8. Dialogs are continuations: the front end calls the answer once, now (a modal
// dialog) or later (an asynchronous one), and may drop it when the window goes away.
class FormFace {
public:
    virtual ~FormFace() = default;

    virtual void SetCaption(std::string_view control, std::string_view text) = 0;
    // What a display control (a digit, the zoom box, the frequency group) shows to a screen
    // reader, announced when it changes. A label shows it as its caption too.
    virtual void ShowValue(std::string_view control, std::string_view text) = 0;
    virtual void SetEnabled(std::string_view control, bool enabled) = 0;
    // A slider's or the progress bar's position and maximum; setting them runs no handler.
    virtual void SetValue(std::string_view control, int value) = 0;
    virtual void SetMaximum(std::string_view control, int maximum) = 0;
    // Armed: the timer counts its interval from now and calls the form at every expiry, until it
    // is disarmed. Setting a timer again restarts its count.
    virtual void SetTimer(std::string_view timer, int intervalMs, bool armed) = 0;
    // The view's image has changed; draw it again.
    virtual void RepaintView() = 0;
    virtual void CloseWindow() = 0;

    // The chosen name, or nothing when the user cancelled.
    virtual void AskSaveFileName(const SaveDialogRequest& request,
                                 std::function<void(std::optional<std::string>)> answer) = 0;
    virtual void Information(std::string_view text, std::function<void()> done) = 0;
    virtual void AskYesNo(std::string_view text, std::function<void(bool)> answer) = 0;
    virtual void Warning(std::string_view text, std::function<void()> done) = 0;

    // Whether saving under this name replaces something, so that the form must ask first.
    // A front end whose save dialog has asked already answers false.
    virtual bool FileExists(std::string_view name) = 0;
    // Stores the file under the chosen name; done gets the reason for the warning box, in
    // Japanese, or an empty text when the file is stored.
    virtual void StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                           std::function<void(std::string failure)> done) = 0;
    // Today's date in the user's time zone: the date a saved file carries.
    virtual CivilDate Today() = 0;
    // The characters that end a folder's name in a file name; the first joins a folder and a name.
    virtual std::string_view PathSeparators() const = 0;
};

}  // namespace quarnel
