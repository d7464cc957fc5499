#include "XInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quarnel::testing {

XInput::XInput(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_) marker_ = static_cast<uint32_t>(XInternAtom(display_, "QUARNEL_INPUT_MARK", False));
}

XInput::~XInput() {
    if (display_) XCloseDisplay(display_);
}

void XInput::Click(int x, int y, int clicks) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }
    XSync(display_, False);
}

bool XInput::Codes(const std::vector<std::string>& keys, std::vector<unsigned>& codes, std::string* why) {
    const unsigned shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (const std::string& name : keys) {
        const KeySym sym = XStringToKeysym(name.c_str());
        const unsigned code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0) {
            *why = "the keyboard has no key " + name;
            return false;
        }
        // A symbol on the key's second level ("+" on "=", "W" on "w") needs Shift.
        if (XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0) != sym &&
            XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 1) == sym) {
            bool held = false;
            for (unsigned c : codes) held = held || c == shift;
            if (!held) codes.push_back(shift);
        }
        codes.push_back(code);
    }
    return true;
}

bool XInput::Chord(const std::vector<std::string>& keys, std::string* why) {
    std::vector<unsigned> codes;
    if (!Codes(keys, codes, why)) return false;
    for (unsigned c : codes) XTestFakeKeyEvent(display_, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(display_, *c, False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XInput::Type(const std::string& text, std::string* why) {
    for (char ch : text) {
        // Printable ASCII characters are their own keysyms; X names them by that value too.
        KeySym sym = static_cast<unsigned char>(ch);
        const char* name = XKeysymToString(sym);
        if (ch < 0x20 || ch > 0x7e || !name) {
            *why = std::string("no key types ") + ch;
            return false;
        }
        if (!Chord({name}, why)) return false;
    }
    return true;
}

void XInput::Mark(unsigned long window, uint32_t serial) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = marker_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(serial);
    XSendEvent(display_, window, False, NoEventMask, &e);
    XSync(display_, False);
}

}  // namespace quarnel::testing
