#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QtTest>
#include <random>

#include "engine/GeneratorState.h"
#include "view/Raster.h"
#include "view/Trace.h"

using namespace quarnel;

namespace {

QPolygon ToPolygon(const TracePoints& points) {
    QPolygon polygon;
    for (const TracePoint& p : points) polygon << QPoint(p.x, p.y);
    return polygon;
}

TracePoints ToPoints(const QPolygon& polygon) {
    TracePoints points;
    for (const QPoint& p : polygon) points.push_back({p.x(), p.y()});
    return points;
}

// The view as QPainter drew it before the view had its own rasteriser: the pixels the desktop keeps.
QImage PaintWithQt(const QPolygon& main, const QPolygon& shadow) {
    QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
    image.fill(QColor(kTeal.r, kTeal.g, kTeal.b));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int width = kViewWidth, half = kViewHeight / 2;
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(1, half + 1, width, half + 1);
    p.setPen(QPen(Qt::white, 0));
    p.drawLine(0, half, width - 1, half);
    p.setPen(QPen(Qt::black, 0));
    p.drawPolyline(shadow);
    p.drawPoints(shadow);
    p.setPen(QPen(QColor(kYellow.r, kYellow.g, kYellow.b), 0));
    p.drawPolyline(main);
    p.drawPoints(main);
    return image;
}

// A hand-made trace across the whole view, one point a column.
template <typename YOfX>
QPolygon Across(YOfX y) {
    QPolygon polygon;
    for (int x = 0; x < kViewWidth; ++x) polygon << QPoint(x, y(x));
    return polygon;
}

}  // namespace

class TstViewRaster : public QObject {
    Q_OBJECT

private slots:
    void drawsAsQPainterDid_data() {
        QTest::addColumn<QPolygon>("main");
        QTest::addColumn<QPolygon>("shadow");

        GeneratorState s;
        InitGeneratorState(s);
        for (int frequency : {35, 440, 1000, 5000, 12345, 20000}) {
            for (double volume : {0.0, 0.2, 1.0}) {
                for (ZoomMode zoom : {ZoomMode::Quarter, ZoomMode::Normal, ZoomMode::Fourfold}) {
                    s.left.frequency = s.right.frequency = frequency;
                    s.left.amplitude = s.right.amplitude = volume;
                    s.left.phase = s.right.phase = 0;
                    s.zoomMode = zoom;
                    SynthWave(s);
                    const QByteArray name = QByteArray::number(frequency) + " Hz, volume " +
                                            QByteArray::number(volume) + ", zoom " +
                                            QByteArray::number(static_cast<int>(zoom));
                    QTest::newRow(name.constData()) << ToPolygon(s.mainTrace) << ToPolygon(s.shadowTrace);
                }
            }
        }
        ReleaseGeneratorState(s);

        // Joints the sine traces rarely make: reversals, long steep runs, turns between flat and steep.
        std::mt19937 random(1);
        const std::vector<std::pair<const char*, QPolygon>> made = {
            {"spike 0 -> 336 -> 0", Across([](int x) { return x == 300 ? 336 : 0; })},
            {"dip 336 -> 0 -> 336", Across([](int x) { return x == 300 ? 0 : 336; })},
            {"flat runs joined by steps of 1, 2 and 168", Across([](int x) {
                 return x < 150 ? 100 : x < 300 ? 101 : x < 450 ? 103 : 271;
             })},
            {"alternating +-1", Across([](int x) { return 168 + x % 2; })},
            {"alternating +-2", Across([](int x) { return 40 + 2 * (x % 2); })},
            {"sawtooth rising 3 a column", Across([](int x) { return 336 - (3 * x) % 337; })},
            {"random heights", Across([&random](int) { return static_cast<int>(random() % 337); })},
        };
        for (const auto& [name, main] : made) QTest::newRow(name) << main << main.translated(1, 1);
    }

    void drawsAsQPainterDid() {
        QFETCH(QPolygon, main);
        QFETCH(QPolygon, shadow);
        const QImage expected = PaintWithQt(main, shadow);
        ViewImage ours;
        DrawView(ToPoints(main), ToPoints(shadow), kViewWidth, kViewHeight, ours);
        QCOMPARE(ours.width, kViewWidth);
        QCOMPARE(ours.height, kViewHeight);

        int differing = 0;
        QString first;
        for (int y = 0; y < kViewHeight; ++y) {
            for (int x = 0; x < kViewWidth; ++x) {
                const uint8_t* p = ours.rgba.data() + (static_cast<std::size_t>(y) * kViewWidth + x) * 4;
                const QRgb mine = qRgb(p[0], p[1], p[2]);
                const QRgb qt = expected.pixel(x, y) & 0xffffff;
                if ((mine & 0xffffff) == qt) continue;
                if (++differing <= 5)
                    first += QStringLiteral(" (%1,%2) Qt %3 ours %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(qt, 6, 16, QLatin1Char('0'))
                                 .arg(mine & 0xffffff, 6, 16, QLatin1Char('0'));
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ:%2").arg(differing).arg(first)));
    }
};

QTEST_MAIN(TstViewRaster)
#include "tst_view_raster.moc"
