#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace quarnel {

// The view's paint box: paints what its owner draws, on the panel's teal.
class PaintBox : public QWidget {
    Q_OBJECT

public:
    PaintBox(QWidget* parent, std::function<void(QPainter&)> paint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> paint_;
};

}  // namespace quarnel
