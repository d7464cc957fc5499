#include "ui/PaintBox.h"

#include <QPainter>

#include "ui/Layout.h"

namespace quarnel {

PaintBox::PaintBox(QWidget* parent, std::function<void(QPainter&)> paint)
    : QWidget(parent), paint_(std::move(paint)) {
    SetBackground(this, ToQColor(kTeal));
}

void PaintBox::paintEvent(QPaintEvent*) {
    if (!paint_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint_(painter);
}

}  // namespace quarnel
