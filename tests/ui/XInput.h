#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace quarnel::testing {

// A mouse and a keyboard on an X display, through the XTEST extension: what it presses reaches
// the window under the pointer or with the input focus, through the X server, as a user's hands
// would. Kept apart from Qt, whose names Xlib's macros would clash with. Coordinates are the
// screen's own pixels.
class XInput {
public:
    explicit XInput(const std::string& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool Opened() const { return display_ != nullptr; }
    // Clicks of the left button at x, y: one, or two for a double click.
    void Click(int x, int y, int clicks = 1);
    // Keys by their X names ("Control_L", "Tab", "q", "plus"), pressed in order and released in
    // reverse; a key that needs Shift on this keyboard gets it. False, with why, for a name the
    // keyboard lacks.
    bool Chord(const std::vector<std::string>& keys, std::string* why);
    // Each character of printable ASCII text as a key of its own.
    bool Type(const std::string& text, std::string* why);
    // Sends `window` a client message of type MarkerAtom() carrying `serial`, after everything
    // pressed so far: once the window's client has read it, it has read those events too.
    void Mark(unsigned long window, uint32_t serial);
    uint32_t MarkerAtom() const { return marker_; }

private:
    bool Codes(const std::vector<std::string>& keys, std::vector<unsigned>& codes, std::string* why);

    _XDisplay* display_ = nullptr;
    uint32_t marker_ = 0;
};

}  // namespace quarnel::testing
