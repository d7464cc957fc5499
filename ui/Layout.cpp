#include "ui/Layout.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>

#include "ui/PaintBox.h"

namespace quarnel {

namespace {

using K = ControlKind;
using C = Colours;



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
    if (!c.readsValue) return w;
    w->setProperty("readsValue", true);
    if (c.maximum > c.minimum) {
        w->setProperty("valueMinimum", c.minimum);
        w->setProperty("valueMaximum", c.maximum);
    }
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
    if (colours == C::Inherited) return;
    const SchemeColours scheme = ColoursOf(colours);
    SetBackground(w, scheme.background ? ToQColor(*scheme.background)
                                       : w->palette().color(QPalette::HighlightedText));
    if (!scheme.text) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(*scheme.text));
    w->setPalette(p);
}

}  // namespace

void SetBackground(QWidget* w, const QColor& colour) {
    // Children inherit the window's button-face background role, so a coloured control needs
    // its own role as well as its colour.
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Window);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

QColor ToQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

void BuildLayout(QWidget* client, const std::function<void(QPainter&)>& paint) {
    QWidget* previous = nullptr;  // Tab follows the table, whatever the parents
    for (const ControlSpec& c : WindowLayout()) {
        QWidget* parent = client->objectName() == QLatin1String(c.parent)
                              ? client
                              : client->findChild<QWidget*>(QLatin1String(c.parent));
        QWidget* w = Make(c, parent, paint);
        w->setObjectName(QLatin1String(c.name));
        w->setGeometry(c.geometry.left, c.geometry.top, c.geometry.width, c.geometry.height);
        if (c.fontPixels != 0) {
            QFont f = w->font();
            f.setPixelSize(c.fontPixels);
            f.setBold(c.bold);
            w->setFont(f);
        }
        Colour(w, c.colours);
        // Buttons and track bars are reached with Tab; a click leaves the focus where it was, so
        // clicking "+" and then pressing Space still plays.
        if (c.kind == K::Button || c.kind == K::TrackBar) {
            w->setFocusPolicy(Qt::TabFocus);
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
        // Labels widen to their text where a fallback font is wider than the designer's, so
        // "10" or "Hz" is never clipped; their place stays.
        if (c.kind == K::Label || c.kind == K::ScaleMark) {
            const QString text = Text(*c.widest ? c.widest : c.caption);
            w->resize(std::max(c.geometry.width, w->fontMetrics().horizontalAdvance(text) + 1),
                      c.geometry.height);
        }
        if (c.tag != 0) w->setProperty("tag", c.tag);
        if (*c.accessibleName) w->setAccessibleName(Text(c.accessibleName));
        if (*c.key) w->setToolTip(QString::fromStdString(ControlToolTip(c)));
        const std::string description = ControlDescription(c);
        if (!description.empty()) w->setAccessibleDescription(QString::fromStdString(description));
        if (c.hidden) w->setVisible(false);
    }
}

}  // namespace quarnel
