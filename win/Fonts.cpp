#include "win/Fonts.h"

#include <windows.h>

#include "export/win32/WinFile.h"
#include "form/Layout.h"

namespace quarnel {

namespace {

// The fonts tried after the window's own, in order: what Japanese Windows brings.
constexpr const wchar_t* kFallbackFaces[] = {L"MS PGothic", L"Meiryo UI", L"Yu Gothic UI", L"MS UI Gothic",
                                             L"MS Gothic"};

int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontPresent(const wchar_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC dc = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(dc, &lf, FontFound, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace

std::wstring ChooseFontFace() {
    const std::wstring own = Widen(kWindowFont);
    if (FontPresent(own.c_str())) return own;
    for (const wchar_t* face : kFallbackFaces)
        if (FontPresent(face)) return face;
    return L"MS Shell Dlg 2";
}

}  // namespace quarnel
