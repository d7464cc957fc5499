#include "form/Layout.h"

#include "engine/GeneratorState.h"

namespace quarnel {

namespace {

using K = ControlKind;
using C = Colours;

// A digit's caption; the start digits pick theirs from here.
constexpr const char* kDigitCaptions[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The zoom buttons' captions, smallest view first; the zoom box shows the one in use.
constexpr const char* kQuarterCaption = "1/4 x";
constexpr const char* kNormalCaption = "1 x";

// Positions and sizes are the designer's, in pixels relative to the parent.
constexpr const char* kClient = kClientArea;

// One control a row or two, read as a table.
// clang-format off
const ControlSpec kLayout[] = {
    {.name = "GroupBox1", .kind = K::GroupBox, .parent = kClient, .geometry = {8, 8, 209, 137},
     .caption = "周波数（Hz)", .minimum = kMinFrequency, .maximum = kMaxFrequency, .accessibleName = "周波数", .description = "五けたの数字で周波数（ヘルツ）を決めます", .readsValue = true},

    {.name = "Label1", .kind = K::Label, .parent = "GroupBox1", .geometry = {24, 56, 25, 33},
     .caption = kDigitCaptions[kStartDigits[0]], .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack, .minimum = 0, .maximum = 9,
     .accessibleName = "万の位", .description = "周波数の万の位の数字", .readsValue = true},
    {.name = "Button1", .kind = K::Button, .parent = "GroupBox1", .geometry = {24, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 1, .step = +1, .accessibleName = "万の位を上げる", .description = "周波数の万の位を一つ上げます", .key = "Q"},
    {.name = "Button5", .kind = K::Button, .parent = "GroupBox1", .geometry = {24, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 1, .step = -1, .accessibleName = "万の位を下げる", .description = "周波数の万の位を一つ下げます", .key = "A"},

    {.name = "Label2", .kind = K::Label, .parent = "GroupBox1", .geometry = {56, 56, 25, 33},
     .caption = kDigitCaptions[kStartDigits[1]], .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack, .minimum = 0, .maximum = 9,
     .accessibleName = "千の位", .description = "周波数の千の位の数字", .readsValue = true},
    {.name = "Button2", .kind = K::Button, .parent = "GroupBox1", .geometry = {56, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 2, .step = +1, .accessibleName = "千の位を上げる", .description = "周波数の千の位を一つ上げます", .key = "W"},
    {.name = "Button6", .kind = K::Button, .parent = "GroupBox1", .geometry = {56, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 2, .step = -1, .accessibleName = "千の位を下げる", .description = "周波数の千の位を一つ下げます", .key = "S"},

    {.name = "Label3", .kind = K::Label, .parent = "GroupBox1", .geometry = {88, 56, 25, 33},
     .caption = kDigitCaptions[kStartDigits[2]], .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack, .minimum = 0, .maximum = 9,
     .accessibleName = "百の位", .description = "周波数の百の位の数字", .readsValue = true},
    {.name = "Button3", .kind = K::Button, .parent = "GroupBox1", .geometry = {88, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 3, .step = +1, .accessibleName = "百の位を上げる", .description = "周波数の百の位を一つ上げます", .key = "E"},
    {.name = "Button7", .kind = K::Button, .parent = "GroupBox1", .geometry = {88, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 3, .step = -1, .accessibleName = "百の位を下げる", .description = "周波数の百の位を一つ下げます", .key = "D"},

    {.name = "Label4", .kind = K::Label, .parent = "GroupBox1", .geometry = {120, 56, 25, 33},
     .caption = kDigitCaptions[kStartDigits[3]], .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack, .minimum = 0, .maximum = 9,
     .accessibleName = "十の位", .description = "周波数の十の位の数字", .readsValue = true},
    {.name = "Button4", .kind = K::Button, .parent = "GroupBox1", .geometry = {120, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 4, .step = +1, .accessibleName = "十の位を上げる", .description = "周波数の十の位を一つ上げます", .key = "R"},
    {.name = "Button8", .kind = K::Button, .parent = "GroupBox1", .geometry = {120, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 4, .step = -1, .accessibleName = "十の位を下げる", .description = "周波数の十の位を一つ下げます", .key = "F"},

    {.name = "Label6", .kind = K::Label, .parent = "GroupBox1", .geometry = {152, 56, 25, 33},
     .caption = kDigitCaptions[kStartDigits[4]], .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack, .minimum = 0, .maximum = 9,
     .accessibleName = "一の位", .description = "周波数の一の位の数字", .readsValue = true},
    {.name = "Button9", .kind = K::Button, .parent = "GroupBox1", .geometry = {152, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 5, .step = +1, .accessibleName = "一の位を上げる", .description = "周波数の一の位を一つ上げます", .key = "T"},
    {.name = "Button10", .kind = K::Button, .parent = "GroupBox1", .geometry = {152, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 5, .step = -1, .accessibleName = "一の位を下げる", .description = "周波数の一の位を一つ下げます", .key = "G"},

    {.name = "Label5", .kind = K::Label, .parent = "GroupBox1", .geometry = {184, 72, 19, 16}, .caption = "Hz",
     .fontPixels = 16, .bold = true, .accessibleName = "ヘルツ", .description = "周波数の単位"},

    {.name = "GroupBox2", .kind = K::GroupBox, .parent = kClient, .geometry = {232, 8, 217, 81}, .caption = "音量",
     .accessibleName = "音量", .description = "音の大きさを０から１０の十一段階で決めます"},
    {.name = "Label7", .kind = K::ScaleMark, .parent = "GroupBox2", .geometry = {23, 56, 6, 12}, .caption = "0",
     .accessibleName = "音量の目盛り 0", .description = "音量のつまみの目盛り"},
    {.name = "Label8", .kind = K::ScaleMark, .parent = "GroupBox2", .geometry = {106, 56, 6, 12}, .caption = "5",
     .accessibleName = "音量の目盛り 5", .description = "音量のつまみの目盛り"},
    {.name = "Label9", .kind = K::ScaleMark, .parent = "GroupBox2", .geometry = {186, 56, 12, 12}, .caption = "10",
     .accessibleName = "音量の目盛り 10", .description = "音量のつまみの目盛り"},
    // Drawn over its group box, as a child of the window.
    {.name = "LeftVolBar", .kind = K::TrackBar, .parent = kClient, .geometry = {248, 30, 185, 33},
     .minimum = 0, .maximum = static_cast<int>(kVolumeTable.size()) - 1, .value = kStartVolume,
     .accessibleName = "音量", .description = "音の大きさ。０で無音、１０で最大", .key = "↑ / ↓"},

    {.name = "PlayBtn", .kind = K::Button, .parent = kClient, .geometry = {464, 16, 97, 65}, .caption = "２秒間発信",
     .accessibleName = "２秒間発信", .description = "いまの周波数と音量の音を２秒間鳴らします", .key = "P / スペース"},

    {.name = "GroupBox3", .kind = K::GroupBox, .parent = kClient, .geometry = {232, 96, 217, 81},
     .caption = "タイマー", .accessibleName = "タイマー", .description = "タイマー発信の秒数を決めます"},
    {.name = "TrackBar1", .kind = K::TrackBar, .parent = "GroupBox3", .geometry = {16, 20, 185, 33},
     .minimum = 1, .maximum = 11, .value = 2,
     .accessibleName = "タイマーの秒数", .description = "タイマー発信で鳴らす秒数。１から１１秒", .key = "→ / ←"},
    {.name = "Label11", .kind = K::ScaleMark, .parent = "GroupBox3", .geometry = {23, 54, 6, 12}, .caption = "1",
     .accessibleName = "タイマーの目盛り 1", .description = "タイマーのつまみの目盛り（秒）"},
    {.name = "Label12", .kind = K::ScaleMark, .parent = "GroupBox3", .geometry = {106, 54, 6, 12}, .caption = "6",
     .accessibleName = "タイマーの目盛り 6", .description = "タイマーのつまみの目盛り（秒）"},
    {.name = "Label13", .kind = K::ScaleMark, .parent = "GroupBox3", .geometry = {186, 54, 12, 12}, .caption = "11",
     .accessibleName = "タイマーの目盛り 11", .description = "タイマーのつまみの目盛り（秒）"},

    {.name = "Button14", .kind = K::Button, .parent = kClient, .geometry = {464, 104, 97, 65},
     .caption = "タイマー発信", .hidden = true,
     .accessibleName = "タイマー発信", .description = "タイマーの秒数だけ音を鳴らします"},

    {.name = "ProgressBar1", .kind = K::ProgressBar, .parent = kClient, .geometry = {8, 160, 209, 17},
     .minimum = 0, .maximum = 30, .value = 0,
     .accessibleName = "発信の経過", .description = "鳴らしている時間の経過"},

    {.name = "Button13", .kind = K::Button, .parent = kClient, .geometry = {576, 16, 41, 33}, .caption = "4 x",
     .accessibleName = "波形を４倍に拡大", .description = "波形を約７ミリ秒分、大きく表示します", .key = "Ctrl + +（一段拡大）",
     .webKey = "+（一段拡大）"},
    {.name = "Button12", .kind = K::Button, .parent = kClient, .geometry = {576, 56, 41, 33}, .caption = kNormalCaption,
     .accessibleName = "波形を等倍で表示", .description = "波形を約２８ミリ秒分表示します", .key = "Ctrl + 0", .webKey = "0"},
    {.name = "Button11", .kind = K::Button, .parent = kClient, .geometry = {576, 96, 41, 33}, .caption = kQuarterCaption,
     .accessibleName = "波形を４分の１に縮小", .description = "波形を約１１２ミリ秒分表示します", .key = "Ctrl + -（一段縮小）",
     .webKey = "-（一段縮小）"},
    {.name = "Label10", .kind = K::Label, .parent = kClient, .geometry = {576, 144, 41, 32}, .caption = kNormalCaption,  // the start zoom
     .fontPixels = 13, .centred = true, .colours = C::BlackOnHighlightText,
     .accessibleName = "表示倍率", .description = "波形表示のいまの倍率", .readsValue = true, .widest = kQuarterCaption},

    {.name = "Panel2", .kind = K::Panel, .parent = kClient, .geometry = {8, 184, 617, 369}, .colours = C::Teal,
     .accessibleName = "波形", .description = "波形表示の枠"},
    {.name = "PaintBox1", .kind = K::PaintBox, .parent = "Panel2", .geometry = {1, 8, kViewWidth, kViewHeight},
     .accessibleName = "波形表示", .description = "いまの音の波形。黄色の線が波形、白い線が中心です"},
    {.name = "PaintBox2", .kind = K::PaintBox, .parent = "Panel2", .geometry = {-7, 400, kViewWidth, 33}, .hidden = true},
    {.name = "PaintBox3", .kind = K::PaintBox, .parent = "Panel2", .geometry = {-7, 400, kViewWidth, 33}, .hidden = true},
    {.name = "HrznScrollBar", .kind = K::ScrollBar, .parent = "Panel2", .geometry = {1, 351, 615, 17},
     .hidden = true},
};
// clang-format on

// clang-format off
const MenuSpec kMenu[] = {
    {.name = "FileF1", .parent = "", .caption = "ファイル(&F)"},
    {.name = "WaveS1", .parent = "FileF1", .caption = "Wave 保存(&S)", .enabled = false, .acts = true},
    {.name = "N1", .parent = "FileF1", .caption = "-"},
    {.name = "Exit1", .parent = "FileF1", .caption = "終了(&X)", .acts = true},
    {.name = "Edit1", .parent = "", .caption = "編集(&E)"},
    {.name = "N3", .parent = "Edit1", .caption = "プログラム(&P)", .hidden = true},
    {.name = "About1", .parent = "", .caption = "ヘルプ(&H)"},
    {.name = "N2", .parent = "About1", .caption = "バージョン情報（β０．９４）"},
};
// clang-format on

// The designer's intervals; a play sets its own.
const TimerSpec kTimers[] = {
    {.name = kEndTimer, .interval = 3000, .endsPlay = true},
    {.name = kProgressTimer, .interval = 100, .endsPlay = false},
};

std::string KeyNote(const ControlSpec& c, bool web) {
    return std::string("（キー: ") + (web && *c.webKey ? c.webKey : c.key) + "）";
}

}  // namespace

std::span<const ControlSpec> WindowLayout() {
    return kLayout;
}

const ControlSpec* FindControl(std::string_view name) {
    for (const ControlSpec& c : kLayout)
        if (name == c.name) return &c;
    return nullptr;
}

Rect ClientRect(const ControlSpec& c) {
    Rect r = c.geometry;
    for (const ControlSpec* p = FindControl(c.parent); p; p = FindControl(p->parent)) {
        r.left += p->geometry.left;
        r.top += p->geometry.top;
    }
    return r;
}

std::string ControlToolTip(const ControlSpec& c, bool web) {
    if (!*c.key) return {};
    return c.accessibleName + KeyNote(c, web);
}

std::string ControlDescription(const ControlSpec& c, bool web) {
    std::string d = c.description;
    if (*c.key) d += KeyNote(c, web);
    return d;
}

std::span<const MenuSpec> WindowMenu() {
    return kMenu;
}

std::span<const TimerSpec> WindowTimers() {
    return kTimers;
}

SchemeColours ColoursOf(Colours scheme) {
    switch (scheme) {
        case C::WhiteOnBlack:
            return {kWhite, kBlack};
        case C::BlackOnHighlightText:
            return {kBlack, std::nullopt};
        case C::Teal:
            return {std::nullopt, kTeal};  // the view's panel, the same teal as the view
        case C::Inherited:
            break;
    }
    return {};
}

}  // namespace quarnel
