#pragma once

#include <QColor>
#include <functional>

#include "form/Layout.h"
#include "view/Raster.h"

class QPainter;
class QWidget;

namespace quarnel {

QColor ToQColor(Rgb c);

// Creates the controls of the window's layout below the client area, with their designer names
// as object names. Paint boxes paint with `paint`.
void BuildLayout(QWidget* clientArea, const std::function<void(QPainter&)>& paint);

// A coloured background that children inherit the window's button face over.
void SetBackground(QWidget* w, const QColor& colour);

}  // namespace quarnel
