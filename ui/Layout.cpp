#include "ui/Layout.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>

#include "engine/GeneratorState.h"
#include "ui/PaintBox.h"

namespace quarnel {

namespace {

using K = ControlKind;
using C = Colours;

// Positions and sizes are the designer's, in pixels relative to the parent.
constexpr const char* kClient = "ClientArea";

// One control a row or two, read as a table.
// clang-format off
const ControlSpec kLayout[] = {
    {.name = "GroupBox1", .kind = K::GroupBox, .parent = kClient, .geometry = {8, 8, 209, 137},
     .caption = "周波数（Hz)", .accessibleName = "周波数", .description = "五けたの数字で周波数（ヘルツ）を決めます", .readsValue = true},

    {.name = "Label1", .kind = K::Label, .parent = "GroupBox1", .geometry = {24, 56, 25, 33}, .caption = "0",
     .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack,
     .accessibleName = "万の位", .description = "周波数の万の位の数字", .readsValue = true},
    {.name = "Button1", .kind = K::Button, .parent = "GroupBox1", .geometry = {24, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 1, .accessibleName = "万の位を上げる", .description = "周波数の万の位を一つ上げます", .key = "Q"},
    {.name = "Button5", .kind = K::Button, .parent = "GroupBox1", .geometry = {24, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 1, .accessibleName = "万の位を下げる", .description = "周波数の万の位を一つ下げます", .key = "A"},

    {.name = "Label2", .kind = K::Label, .parent = "GroupBox1", .geometry = {56, 56, 25, 33}, .caption = "0",
     .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack,
     .accessibleName = "千の位", .description = "周波数の千の位の数字", .readsValue = true},
    {.name = "Button2", .kind = K::Button, .parent = "GroupBox1", .geometry = {56, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 2, .accessibleName = "千の位を上げる", .description = "周波数の千の位を一つ上げます", .key = "W"},
    {.name = "Button6", .kind = K::Button, .parent = "GroupBox1", .geometry = {56, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 2, .accessibleName = "千の位を下げる", .description = "周波数の千の位を一つ下げます", .key = "S"},

    {.name = "Label3", .kind = K::Label, .parent = "GroupBox1", .geometry = {88, 56, 25, 33}, .caption = "4",
     .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack,
     .accessibleName = "百の位", .description = "周波数の百の位の数字", .readsValue = true},
    {.name = "Button3", .kind = K::Button, .parent = "GroupBox1", .geometry = {88, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 3, .accessibleName = "百の位を上げる", .description = "周波数の百の位を一つ上げます", .key = "E"},
    {.name = "Button7", .kind = K::Button, .parent = "GroupBox1", .geometry = {88, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 3, .accessibleName = "百の位を下げる", .description = "周波数の百の位を一つ下げます", .key = "D"},

    {.name = "Label4", .kind = K::Label, .parent = "GroupBox1", .geometry = {120, 56, 25, 33}, .caption = "4",
     .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack,
     .accessibleName = "十の位", .description = "周波数の十の位の数字", .readsValue = true},
    {.name = "Button4", .kind = K::Button, .parent = "GroupBox1", .geometry = {120, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 4, .accessibleName = "十の位を上げる", .description = "周波数の十の位を一つ上げます", .key = "R"},
    {.name = "Button8", .kind = K::Button, .parent = "GroupBox1", .geometry = {120, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 4, .accessibleName = "十の位を下げる", .description = "周波数の十の位を一つ下げます", .key = "F"},

    {.name = "Label6", .kind = K::Label, .parent = "GroupBox1", .geometry = {152, 56, 25, 33}, .caption = "0",
     .fontPixels = 16, .bold = true, .centred = true, .colours = C::WhiteOnBlack,
     .accessibleName = "一の位", .description = "周波数の一の位の数字", .readsValue = true},
    {.name = "Button9", .kind = K::Button, .parent = "GroupBox1", .geometry = {152, 32, 25, 25}, .caption = "+",
     .fontPixels = 16, .tag = 5, .accessibleName = "一の位を上げる", .description = "周波数の一の位を一つ上げます", .key = "T"},
    {.name = "Button10", .kind = K::Button, .parent = "GroupBox1", .geometry = {152, 88, 25, 25}, .caption = "-",
     .fontPixels = 16, .tag = 5, .accessibleName = "一の位を下げる", .description = "周波数の一の位を一つ下げます", .key = "G"},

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
     .minimum = 0, .maximum = 10, .value = 2,
     .accessibleName = "音量", .description = "音の大きさ。０で無音、１０で最大", .key = "↑ / ↓"},

    {.name = "PlayBtn", .kind = K::Button, .parent = kClient, .geometry = {464, 16, 97, 65}, .caption = "２秒間発信",
     .accessibleName = "２秒間発信", .description = "いまの周波数と音量の音を２秒間鳴らします", .key = "スペース"},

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
     .accessibleName = "波形を４倍に拡大", .description = "波形を約７ミリ秒分、大きく表示します", .key = "Ctrl + +（一段拡大）"},
    {.name = "Button12", .kind = K::Button, .parent = kClient, .geometry = {576, 56, 41, 33}, .caption = "1 x",
     .accessibleName = "波形を等倍で表示", .description = "波形を約２８ミリ秒分表示します", .key = "Ctrl + 0"},
    {.name = "Button11", .kind = K::Button, .parent = kClient, .geometry = {576, 96, 41, 33}, .caption = "1/4 x",
     .accessibleName = "波形を４分の１に縮小", .description = "波形を約１１２ミリ秒分表示します", .key = "Ctrl + -（一段縮小）"},
    {.name = "Label10", .kind = K::Label, .parent = kClient, .geometry = {576, 144, 41, 32}, .caption = "1 x",
     .fontPixels = 13, .centred = true, .colours = C::BlackOnHighlightText,
     .accessibleName = "表示倍率", .description = "波形表示のいまの倍率", .readsValue = true, .widest = "1/4 x"},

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

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QSlider* MakeTrackBar(const ControlSpec& c, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(c.minimum, c.maximum);
    s->setValue(c.value);
    s->setPageStep(1);
    s->setSingleStep(1);
    s->setTickInterval(1);
    s->setTickPosition(QSlider::TicksBothSides);
    return s;
}

QProgressBar* MakeProgressBar(const ControlSpec& c, QWidget* parent) {
    auto* p = new QProgressBar(parent);
    p->setRange(c.minimum, c.maximum);
    p->setValue(c.value);
    p->setTextVisible(false);
    return p;
}

// Opts in before anything is shown: the first accessibility event fixes which interface a
// control gets.
template <typename W>
W* Opt(W* w, const ControlSpec& c) {
    if (c.readsValue) w->setProperty("readsValue", true);
    return w;
}

QWidget* Make(const ControlSpec& c, QWidget* parent, const std::function<void(QPainter&)>& paint) {
    switch (c.kind) {
        case K::GroupBox: {
            auto* g = Opt(new QGroupBox(parent), c);
            g->setTitle(Text(c.caption));
            return g;
        }
        case K::Label:
        case K::ScaleMark: {
            auto* l = Opt(new QLabel(parent), c);
            l->setTextFormat(Qt::PlainText);
            l->setText(Text(c.caption));
            if (c.centred) l->setAlignment(Qt::AlignCenter);
            return l;
        }
        case K::Button:
            return new QPushButton(Text(c.caption), parent);
        case K::TrackBar:
            return MakeTrackBar(c, parent);
        case K::ProgressBar:
            return MakeProgressBar(c, parent);
        case K::Panel:
            return new QWidget(parent);
        case K::PaintBox:
            return new PaintBox(parent, paint);
        case K::ScrollBar:
            return new QScrollBar(Qt::Horizontal, parent);
    }
    return nullptr;
}

void Colour(QWidget* w, Colours colours) {
    switch (colours) {
        case C::Inherited:
            return;
        case C::Teal:
            SetBackground(w, kTeal);
            return;
        case C::WhiteOnBlack:
            SetBackground(w, Qt::black);
            break;
        case C::BlackOnHighlightText:
            SetBackground(w, w->palette().color(QPalette::HighlightedText));
            break;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colours == C::WhiteOnBlack ? QColor(Qt::white) : QColor(Qt::black));
    w->setPalette(p);
}

}  // namespace

std::span<const ControlSpec> WindowLayout() {
    return kLayout;
}

void SetBackground(QWidget* w, const QColor& colour) {
    // Children inherit the window's button-face background role, so a coloured control needs
    // its own role as well as its colour.
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Window);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

void BuildLayout(QWidget* client, const std::function<void(QPainter&)>& paint) {
    for (const ControlSpec& c : kLayout) {
        QWidget* parent = client->objectName() == QLatin1String(c.parent)
                              ? client
                              : client->findChild<QWidget*>(QLatin1String(c.parent));
        QWidget* w = Make(c, parent, paint);
        w->setObjectName(QLatin1String(c.name));
        w->setGeometry(c.geometry);
        if (c.fontPixels != 0) {
            QFont f = w->font();
            f.setPixelSize(c.fontPixels);
            f.setBold(c.bold);
            w->setFont(f);
        }
        Colour(w, c.colours);
        // Buttons and track bars take no part in tabbing.
        if (c.kind == K::Button || c.kind == K::TrackBar) w->setFocusPolicy(Qt::NoFocus);
        // Labels widen to their text where a fallback font is wider than the designer's, so
        // "10" or "Hz" is never clipped; their place stays.
        if (c.kind == K::Label || c.kind == K::ScaleMark) {
            const QString text = Text(*c.widest ? c.widest : c.caption);
            w->resize(std::max(c.geometry.width(), w->fontMetrics().horizontalAdvance(text) + 1),
                      c.geometry.height());
        }
        if (c.tag != 0) w->setProperty("tag", c.tag);
        if (*c.accessibleName) w->setAccessibleName(Text(c.accessibleName));
        QString description = Text(c.description);
        if (*c.key) {
            const QString key = QStringLiteral("（キー: ") + Text(c.key) + QStringLiteral("）");
            description += key;
            w->setToolTip(Text(c.accessibleName) + key);
        }
        if (!description.isEmpty()) w->setAccessibleDescription(description);
        if (c.hidden) w->setVisible(false);
    }
}

}  // namespace quarnel
