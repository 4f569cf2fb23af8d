#include "paint/GaussianBlur.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTest>

// The blur behind the overlay's bloom and the heads-up panel's shadows.
class GaussianBlurTest : public QObject {
    Q_OBJECT

private slots:
    // A layer painted in its own coordinates lands where its area does, one
    // blur reach in from every side of the image, at the pixel ratio asked:
    // solid in its middle, half strength on its edges, and nothing left in
    // the image's corners.
    void blurPaintedPlacesTheArea_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void blurPaintedPlacesTheArea()
    {
        QFETCH(double, ratio);
        const double sigma = 3;
        const int reach = paint::gaussianBlurReach(sigma);
        const QRectF area(100, 50, 40, 20); // away from the origin, in points
        const QImage image = paint::blurPainted(area, ratio, sigma, [&area](QPainter& painter) {
            painter.fillRect(area, Qt::white);
        });
        const int width = int(40 * ratio);
        const int height = int(20 * ratio);
        QCOMPARE(image.size(), QSize(width + 2 * reach, height + 2 * reach));
        QCOMPARE(paint::blurPaintedSize(area.size(), ratio, sigma), image.size());
        QCOMPARE(image.devicePixelRatio(), ratio);

        QCOMPARE(qAlpha(image.pixel(reach + width / 2, reach + height / 2)), 255);
        for (const QPoint edge : { QPoint(reach, reach + height / 2), QPoint(reach + width - 1, reach + height / 2),
                                   QPoint(reach + width / 2, reach), QPoint(reach + width / 2, reach + height - 1) }) {
            const int alpha = qAlpha(image.pixel(edge));
            QVERIFY2(alpha > 110 && alpha < 190, qPrintable(QStringLiteral("%1 at %2,%3").arg(alpha).arg(edge.x()).arg(edge.y())));
        }
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    }

    // What touches the border fades out instead of smearing along it, and
    // an image of any pixel ratio is blurred pixel for pixel alike.
    void transparentEdges()
    {
        QImage solid(60, 40, QImage::Format_ARGB32_Premultiplied);
        solid.fill(Qt::white);
        QImage plain = solid;
        paint::gaussianBlurTransparentEdges(plain, 4);
        QCOMPARE(plain.size(), solid.size());
        QCOMPARE(qAlpha(plain.pixel(30, 20)), 255);
        QVERIFY2(qAlpha(plain.pixel(0, 20)) < 190, qPrintable(QString::number(qAlpha(plain.pixel(0, 20)))));
        QVERIFY2(qAlpha(plain.pixel(59, 39)) < 110, qPrintable(QString::number(qAlpha(plain.pixel(59, 39)))));

        QImage sharp = solid;
        sharp.setDevicePixelRatio(2);
        paint::gaussianBlurTransparentEdges(sharp, 4);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        sharp.setDevicePixelRatio(1);
        QCOMPARE(sharp, plain);
    }
};

QTEST_GUILESS_MAIN(GaussianBlurTest)
#include "tst_gaussianblur.moc"
