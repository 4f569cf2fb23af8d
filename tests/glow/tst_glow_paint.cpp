#include "glow/BloomStrips.h"
#include "glow/BreathPacing.h"
#include "glow/EdgeGlowWindows.h"
#include "glow/EnvDouble.h"
#include "glow/GlowLook.h"
#include "glow/NotchCutout.h"
#include "glow/OverlayPanel.h"
#include "glow/Poller.h"
#include "glow/ScreenEdgeGlow.h"
#include "glow/ScreenEdgeShape.h"
#include "support/OffscreenMessages.h"
#include "support/TestHome.h"

#include "paint/Animation.h"
#include "paint/GaussianBlur.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <limits>

using glow::VState;

namespace {

QString shotsDir()
{
    return testing::screenshotsDir(QStringLiteral("glow"));
}

QList<QPointF> points(const QPainterPath& path)
{
    QList<QPointF> all;
    for (int i = 0; i < path.elementCount(); ++i)
        all.append(path.elementAt(i));
    return all;
}

double gTime = 1000;

// A poller that reports a state without any floor server: preview mode.
// Callers wait for the state to arrive, and fail when it does not.
std::unique_ptr<glow::Poller> previewPoller(const char* state)
{
    qputenv("TW_GLOW_PREVIEW_STATE", state);
    return std::make_unique<glow::Poller>(QString());
}

QImage render(glow::ScreenEdgeGlow& glow, double now)
{
    QImage image(glow.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    glow.paintGlow(painter, now);
    return image;
}

// The screen as a compositor shows the edge windows over a desktop of one
// colour: each window's pixels at its window opacity, in stacking order.
QImage composited(const glow::EdgeGlowWindows& glow, const QRect& screen, const QColor& desktop)
{
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(desktop);
    QPainter painter(&image);
    for (const auto& panel : glow.panels()) {
        QImage pixels(panel->size(), QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        panel->content()->render(&pixels, QPoint(), QRegion(), QWidget::RenderFlags());
        painter.setOpacity(panel->windowHandle()->opacity());
        painter.drawImage(panel->geometry().topLeft() - screen.topLeft(), pixels);
    }
    return image;
}

QImage over(const QImage& glow, const QColor& desktop)
{
    QImage image(glow.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(desktop);
    QPainter(&image).drawImage(0, 0, glow);
    return image;
}

// The largest difference of any colour channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({ largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                 std::abs(qBlue(p[x]) - qBlue(q[x])) });
        }
    }
    return largest;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class GlowPaintTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        paint::AnimationClock::setManualTime([] { return gTime; });
        testing::ignoreOffscreenOpacityWarnings();
        qputenv("TELLWICK_HOME", m_home.path().toUtf8());
    }
    void cleanup() { qunsetenv("TW_GLOW_PREVIEW_STATE"); }

    void tunables_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        const double fallback = 26;
        QTest::newRow("plain") << QByteArray("30") << 30.0;
        QTest::newRow("exponent") << QByteArray("3e1") << 30.0;
        QTest::newRow("hexadecimal") << QByteArray("0x1p4") << 16.0;
        QTest::newRow("negative") << QByteArray("-5.5") << -5.5;
        QTest::newRow("huge") << QByteArray("1e308") << 1e308;
        QTest::newRow("overflow") << QByteArray("1e999") << std::numeric_limits<double>::infinity();
        QTest::newRow("infinity") << QByteArray("-inf") << -std::numeric_limits<double>::infinity();
        QTest::newRow("trailing space") << QByteArray("30 ") << fallback;
        QTest::newRow("leading space") << QByteArray(" 30") << fallback;
        QTest::newRow("leading tab") << QByteArray("\t30") << fallback;
        QTest::newRow("empty") << QByteArray("") << fallback;
        QTest::newRow("word") << QByteArray("wide") << fallback;
        QTest::newRow("number then word") << QByteArray("30px") << fallback;
        QTest::newRow("comma decimal") << QByteArray("2,5") << fallback;
    }
    void tunables()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        QCOMPARE(glow::parseTunable(text, 26), value);
        qputenv("TW_GLOW_TEST_VALUE", text);
        QCOMPARE(glow::envDouble("TW_GLOW_TEST_VALUE", 26), value);
        qunsetenv("TW_GLOW_TEST_VALUE");
        QCOMPARE(glow::envDouble("TW_GLOW_TEST_VALUE", 26), 26.0);
        QVERIFY(std::isnan(glow::parseTunable("nan", 26)));
    }

    void outline()
    {
        const glow::ScreenEdgeShape plain;
        const QPainterPath path = plain.path(QRectF(500, 500, 1512, 982)); // the origin is ignored
        QCOMPARE(path.boundingRect(), QRectF(8, 4, 1496, 970));
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(38, 4));
        // Quadratic corners whose control point is the sharp corner (1504, 4):
        // as the cubic Qt keeps, controls two thirds of the way to it.
        QVERIFY(points(path).contains(QPointF(1474, 4)));
        QVERIFY(points(path).contains(QPointF(1494, 4)));
        QVERIFY(points(path).contains(QPointF(1504, 14)));
        QVERIFY(points(path).contains(QPointF(1504, 34)));
        QVERIFY(points(path).contains(QPointF(8, 944)));

        glow::ScreenEdgeShape notched;
        notched.notch = QRectF(661, 0, 190, 32);
        const QList<QPointF> dip = points(notched.path(QRectF(0, 0, 1512, 982)));
        for (const QPointF& p : { QPointF(649, 4), QPointF(661, 16), QPointF(661, 20), QPointF(673, 32), QPointF(839, 32),
                                  QPointF(851, 20), QPointF(851, 16), QPointF(863, 4) })
            QVERIFY2(dip.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));

        // Near a corner the detour stops 4 points short of it; gone entirely,
        // the top edge runs straight.
        notched.notch = QRectF(0, 0, 100, 32);
        QVERIFY(points(notched.path(QRectF(0, 0, 1512, 982))).contains(QPointF(42, 20)));
        notched.notch = QRectF(1470, 0, 42, 32);
        QCOMPARE(notched.path(QRectF(0, 0, 1512, 982)).boundingRect().top(), 4.0);
        QCOMPARE(notched.path(QRectF(0, 0, 1512, 982)).elementCount(), plain.path(QRectF(0, 0, 1512, 982)).elementCount());

        // A zero notch radius still bends with radius 2.
        notched.notch = QRectF(661, 0, 190, 32);
        notched.notchRadius = 0;
        QVERIFY(points(notched.path(QRectF(0, 0, 1512, 982))).contains(QPointF(663, 32)));

        // Values that describe no shape draw nothing.
        glow::ScreenEdgeShape broken;
        broken.radius = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(broken.path(QRectF(0, 0, 800, 600)).isEmpty());
    }

    void notch_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("safeTop");
        QTest::addColumn<QRectF>("notch");
        QTest::addColumn<double>("clearance");
        QTest::newRow("no areas") << false << 0.0 << 0.0 << 0.0 << QRectF() << 28.0;
        QTest::newRow("inset 24 raised to 30") << true << 661.0 << 661.0 << 24.0 << QRectF(661, 0, 190, 30) << 30.0;
        QTest::newRow("inset 38") << true << 661.0 << 661.0 << 38.0 << QRectF(661, 0, 190, 38) << 38.0;
        QTest::newRow("areas meet") << true << 756.0 << 756.0 << 38.0 << QRectF() << 28.0;
    }
    void notch()
    {
        QFETCH(bool, areas);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(double, safeTop);
        QFETCH(QRectF, notch);
        QFETCH(double, clearance);
        glow::ScreenTop top;
        top.frameWidth = 1512;
        top.safeTopInset = safeTop;
        if (areas) {
            top.leftArea = QRectF(0, 0, left, 32);
            top.rightArea = QRectF(1512 - right, 0, right, 32);
        }
        const glow::NotchInfo info = glow::notchCutout(top);
        QCOMPARE(info.notch.value_or(QRectF()), notch);
        QCOMPARE(info.topClearance, clearance);
        QCOMPARE(glow::notchCutout(QGuiApplication::primaryScreen()).topClearance, 28.0);
    }

    void look()
    {
        glow::GlowTunables thin;
        thin.coreWidth = 1;
        QCOMPARE(glow::glowLook(1, 0, thin).coreWidth, 1.0);
        QCOMPARE(glow::glowLook(0, 0, thin).coreWidth, 2.0);
        const glow::GlowTunables defaults;
        QCOMPARE(glow::glowLook(1, 0, defaults).bloomOpacity, 0.3);
        QCOMPARE(glow::glowLook(1, 1, defaults).bloomOpacity, 0.75);
        QCOMPARE(glow::glowLook(1, 1, defaults).coreOpacity, 1.0);
        QCOMPARE(glow::glowLook(0, 1, defaults).bloomOpacity, 0.1);
        QCOMPARE(glow::glowLook(0, 1, defaults).coreOpacity, 0.22);
        QCOMPARE(glow::breathAt(0), 0.0);
        QCOMPARE(glow::breathAt(1.6), 1.0);
        QVERIFY(std::abs(glow::breathAt(3.2)) < 1e-9);
        QVERIFY(std::abs(glow::breathAt(0.8) - 0.5) < 1e-6);
    }

    // The talking glow at the top of its breath: the sharp cyan line where
    // the outline runs, the bloom fading inward, nothing in the middle and
    // nothing outside the band that frames repaint.
    void talkingGlow()
    {
        auto poller = previewPoller("talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        glow::ScreenEdgeGlow glow(poller.get(), 4, 8, 30, QRectF(661, 0, 190, 32));
        glow.resize(1512, 982);
        glow.show();
        const double start = gTime;
        const QImage image = render(glow, start + 1.6);
        image.save(shotsDir() + "/glow-talking-notch.png");

        const QColor line = image.pixelColor(300, 4);
        QVERIFY2(line.alpha() > 250 && line.blue() > 240 && line.green() > 190 && line.red() < 70,
                 qPrintable(line.name(QColor::HexArgb)));
        QCOMPARE(image.pixelColor(667, 32).alpha() > 200, true); // round the notch
        const QColor bloom = image.pixelColor(300, 22);
        QVERIFY(bloom.alpha() > 10 && bloom.alpha() < 200);
        QCOMPARE(image.pixelColor(756, 491).alpha(), 0);

        const QRegion band = glow.band();
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                if (qAlpha(image.pixel(x, y)) != 0 && !band.contains(QPoint(x, y)))
                    QFAIL(qPrintable(QStringLiteral("glow outside its band at %1,%2").arg(x).arg(y)));
        QVERIFY(band.boundingRect() == QRect(0, 0, 1512, 982));
        QVERIFY(!band.contains(QPoint(756, 491)));

        // At the bottom of the breath the line is half as strong.
        const QImage low = render(glow, start + 3.2);
        QVERIFY(std::abs(low.pixelColor(300, 4).alphaF() - 0.5 - 0.5 * 0.3 * bloom.alphaF() / 0.75) < 0.12);
    }

    void listeningAndChange()
    {
        auto poller = previewPoller("listening");
        QTRY_COMPARE(poller->state(), VState::listening);
        glow::ScreenEdgeGlow glow(poller.get(), 4, 8, 30, std::nullopt);
        glow.resize(1280, 800);
        glow.show();
        const QImage image = render(glow, gTime + 1.6);
        image.save(shotsDir() + "/glow-listening.png");
        const QColor line = image.pixelColor(640, 4);
        QVERIFY2(line.alpha() > 250 && line.green() > 230 && line.red() < 90 && line.blue() < 150,
                 qPrintable(line.name(QColor::HexArgb)));
        const QColor side = image.pixelColor(8, 400);
        QVERIFY2(side.alpha() > 250 && side.green() > 230 && side.red() < 90, qPrintable(side.name(QColor::HexArgb)));
        // Inside the line the green bloom fades step by step, to nothing
        // long before the middle of the screen.
        int last = 256;
        for (const int y : { 8, 16, 24, 32 }) {
            const QColor bloom = image.pixelColor(640, y);
            QVERIFY2(bloom.alpha() > 0 && bloom.alpha() < last && bloom.green() > 200 && bloom.red() < 110 && bloom.blue() < 170,
                     qPrintable(QStringLiteral("%1 at y %2").arg(bloom.name(QColor::HexArgb)).arg(y)));
            last = bloom.alpha();
        }
        QCOMPARE(image.pixelColor(640, 60).alpha(), 0);
        QCOMPARE(image.pixelColor(640, 400).alpha(), 0);

        // Halfway through a change to talking, the colour lies between.
        qputenv("TW_GLOW_PREVIEW_STATE", "talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        const double changed = gTime;
        const QColor between = render(glow, changed + 0.125).pixelColor(640, 4);
        const QColor after = render(glow, changed + 0.3).pixelColor(640, 4);
        QVERIFY(between.blue() > line.blue() && between.blue() < after.blue());
    }

    // Reduced motion: the glow shows at the bottom of its breath and stays
    // so; nothing is scheduled and nothing changes.
    void edgeWindowsHoldStillWithReducedMotion()
    {
        auto poller = previewPoller("talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        paint::AnimationClock::setInstant(true);
        auto cleanup = qScopeGuard([] { paint::AnimationClock::setInstant(false); });
        glow::EdgeGlowWindows edges(poller.get(), QGuiApplication::primaryScreen(), 4, 8, 30, std::nullopt, false);
        const double start = gTime;
        edges.show();
        for (const double t : { 0.0, 0.8, 1.6, 2.4 }) {
            gTime = start + t;
            edges.present();
            QCOMPARE(edges.panels().front()->windowHandle()->opacity(), 0.3 / 0.75);
            QCOMPARE(edges.panels().back()->windowHandle()->opacity(), 0.5);
        }
    }

    // The wide line is kept as strips along the edges, cut down to where it
    // shows: drawn, they are the line blurred over the whole view, to the
    // pixel, and nothing of that lies outside them.
    void bloomStrips_data()
    {
        QTest::addColumn<bool>("notch");
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("pixelRatio");
        QTest::newRow("plain") << false << 22.0 << 1.0;
        QTest::newRow("notch") << true << 22.0 << 1.0;
        QTest::newRow("wide blur") << false << 60.0 << 1.0;
        QTest::newRow("no blur") << false << 0.0 << 1.0;
        QTest::newRow("two pixels a point, notch") << true << 22.0 << 2.0;
    }
    void bloomStrips()
    {
        QFETCH(bool, notch);
        QFETCH(double, blur);
        QFETCH(double, pixelRatio);
        glow::BloomStrips::Inputs inputs;
        inputs.shape.notch = notch ? std::optional<QRectF>(QRectF(300, 0, 200, 32)) : std::nullopt;
        inputs.size = QSize(800, 600);
        inputs.pixelRatio = pixelRatio;
        inputs.blur = blur;
        glow::BloomStrips strips;
        strips.prepare(inputs);

        QImage drawn(inputs.size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(pixelRatio);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            strips.draw(painter, Qt::white, 1);
        }
        const double sigma = blur / 2 * pixelRatio;
        const QImage whole = paint::blurPainted(QRectF(QPointF(0, 0), QSizeF(inputs.size)), pixelRatio, sigma, [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Nothing beyond the screen's edge lights it.
            painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(inputs.size)));
            QPen pen(Qt::white, inputs.bloomWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.strokePath(inputs.shape.path(QRectF(QPointF(0, 0), QSizeF(inputs.size))), pen);
        });
        const int reach = paint::gaussianBlurReach(sigma);
        const QRegion band = strips.band();
        int largest = 0;
        int lit = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const int expected = qAlpha(whole.pixel(x + reach, y + reach));
                largest = std::max(largest, std::abs(qAlpha(drawn.pixel(x, y)) - expected));
                if (expected > 0) {
                    ++lit;
                    if (!band.contains(QPoint(int(x / pixelRatio), int(y / pixelRatio))))
                        QFAIL(qPrintable(QStringLiteral("the line shows at %1,%2, outside the strips").arg(x).arg(y)));
                }
            }
        }
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        QVERIFY(lit > 1000);
        // Cut down: far narrower than a screen, and not reaching the middle.
        QVERIFY(!band.contains(QPoint(400, 300)));
        QVERIFY(!band.contains(QPoint(int(10 + blur * 1.5 + 13 + 2), 300)));
    }

    // Over a compositor the glow is eight small windows whose opacities
    // breathe; what the compositor makes of them is the whole view's glow,
    // pixel for pixel but for rounding, at every point of the breath and of
    // a change of colour.
    void edgeWindows_data()
    {
        QTest::addColumn<double>("after");
        QTest::addColumn<bool>("notch");
        QTest::addColumn<double>("changeAfter");
        QTest::newRow("start of the breath") << 0.0 << false << -1.0;
        QTest::newRow("breathing in") << 0.5 << false << -1.0;
        QTest::newRow("top of the breath, notch") << 1.6 << true << -1.0;
        QTest::newRow("breathing out, notch") << 2.7 << true << -1.0;
        QTest::newRow("turning mint") << 2.0 << false << 0.1;
        QTest::newRow("just shown, turning mint") << 0.0 << true << 0.2;
    }
    void edgeWindows()
    {
        QFETCH(double, after);
        QFETCH(bool, notch);
        QFETCH(double, changeAfter);
        auto poller = previewPoller("talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        QScreen* screen = QGuiApplication::primaryScreen();
        const std::optional<QRectF> camera = notch ? std::optional<QRectF>(QRectF(300, 0, 200, 32)) : std::nullopt;
        glow::ScreenEdgeGlow whole(poller.get(), 4, 8, 30, camera);
        whole.resize(screen->geometry().size());
        glow::EdgeGlowWindows edges(poller.get(), screen, 4, 8, 30, camera, false);
        const double start = gTime;
        whole.show();
        edges.show();
        QCOMPARE(int(edges.panels().size()), 8);
        QCOMPARE(edges.bloomPanels(), 4);

        gTime = start + after;
        if (changeAfter >= 0) {
            qputenv("TW_GLOW_PREVIEW_STATE", "listening");
            QTRY_COMPARE(poller->state(), VState::listening);
            gTime += changeAfter;
        }
        edges.present();
        const QColor desktop(0x5a, 0x7e, 0xa8);
        const QImage expected = over(render(whole, gTime), desktop);
        const QImage shown = composited(edges, screen->geometry(), desktop);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
        shown.save(shotsDir() + "/edge-windows-" + tag + ".png");
        expected.save(shotsDir() + "/whole-view-" + tag + ".png");
        // The strokes are drawn at the top of the breath and scaled down by
        // the opacity: rounded twice, a pixel may be off by a few of 255.
        const int difference = largestDifference(expected, shown);
        QVERIFY2(difference <= 4, qPrintable(QString::number(difference)));
        // Something to compare: the line is there.
        QImage bare(expected.size(), expected.format());
        bare.fill(desktop);
        QVERIFY(largestDifference(bare, expected) > 30);
    }

    // While the glow only breathes, nothing is drawn: the opacities change
    // and the pixels stay. A change of colour draws them anew.
    void edgeWindowsBreatheWithoutDrawing()
    {
        auto poller = previewPoller("talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        glow::EdgeGlowWindows edges(poller.get(), QGuiApplication::primaryScreen(), 4, 8, 30, std::nullopt, false);
        PaintCounter counter;
        for (const auto& panel : edges.panels())
            panel->content()->installEventFilter(&counter);
        const double start = gTime;
        edges.show();
        QTRY_VERIFY(counter.paints >= int(edges.panels().size()));
        QTest::qWait(50); // any paint still on its way arrives
        const int drawn = counter.paints;

        const auto opacity = [&](int panel) { return edges.panels()[size_t(panel)]->windowHandle()->opacity(); };
        double faintest = 1, brightest = 0;
        for (double t = 0; t <= 3.2; t += 0.05) {
            gTime = start + t;
            edges.present();
            QCoreApplication::processEvents();
            faintest = std::min(faintest, opacity(0));
            brightest = std::max(brightest, opacity(0));
            QCOMPARE(opacity(1), opacity(0));
            // The sharp line breathes from half to full.
            QVERIFY(std::abs(opacity(7) - glow::glowLook(1, glow::breathAt(t), {}).coreOpacity) < 1e-9);
        }
        QCOMPARE(counter.paints, drawn);
        // The wide line from 0.3 to 0.75, drawn at 0.75.
        QVERIFY(std::abs(faintest - 0.4) < 0.01 && std::abs(brightest - 1) < 0.01);

        qputenv("TW_GLOW_PREVIEW_STATE", "listening");
        QTRY_COMPARE(poller->state(), VState::listening);
        gTime += 0.1;
        edges.present();
        QTRY_VERIFY(counter.paints > drawn);
    }

    // The breath's frames: none a bigger step than asked for, small steps
    // where frames stand long, none that would look like the last, the
    // brightest and the faintest moments each shown, and so fewer frames the
    // bigger the steps may be.
    void breathPacing_data()
    {
        QTest::addColumn<int>("largestStep");
        QTest::addColumn<int>("slowStep");
        QTest::addColumn<double>("slowFrame");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // A breath moves both opacities by 255 steps of 1/255 in all; a
        // tick of 1/60 s moves them by at most 3. Repainting at 30 frames a
        // second took about 90 frames a breath.
        QTest::newRow("every step") << 1 << 1 << 0.0 << 150 << 192;
        QTest::newRow("the overlay's pace") << glow::EdgeGlowWindows::kPace.largestStep
                                            << glow::EdgeGlowWindows::kPace.slowStep
                                            << glow::EdgeGlowWindows::kPace.slowFrame << 44 << 58;
        QTest::newRow("steps of six, however long they stand") << 6 << 6 << 10.0 << 42 << 54;
        QTest::newRow("steps of twelve") << 12 << 12 << 10.0 << 20 << 30;
    }
    void breathPacing()
    {
        QFETCH(int, largestStep);
        QFETCH(int, slowStep);
        QFETCH(double, slowFrame);
        QFETCH(int, fewest);
        QFETCH(int, most);
        const glow::GlowTunables tunables;
        const auto lookAt = [&](double t) { return glow::glowLook(1, glow::breathAt(t), tunables); };
        const glow::BreathPace pace { 1.0 / 60, largestStep, slowStep, slowFrame, 1.0 };
        const double start = 3.2 * 3; // a breath from its faintest moment
        double now = start;
        glow::GlowLook shown = lookAt(now);
        std::vector<glow::GlowLook> frames;
        while (now < start + 3.2) {
            const double next = glow::nextBreathFrame(lookAt, shown, now, pace);
            QVERIFY(next > now && next <= now + 1.0);
            const int steps = glow::visibleSteps(shown, lookAt(next));
            QVERIFY2(steps >= 1 && steps <= std::max(largestStep, 3), qPrintable(QString::number(steps)));
            // A frame that stood long shows a small step.
            if (next - now > std::max(2 * slowFrame, 1.5 * pace.tick))
                QVERIFY2(steps <= slowStep, qPrintable(QStringLiteral("%1 after %2 s").arg(steps).arg(next - now)));
            shown = lookAt(next);
            frames.push_back(shown);
            now = next;
        }
        QVERIFY2(int(frames.size()) >= fewest && int(frames.size()) <= most, qPrintable(QString::number(frames.size())));
        const auto shownAt = [&](double breath) {
            return std::any_of(frames.begin(), frames.end(), [&](const glow::GlowLook& look) {
                return glow::visibleSteps(look, glow::glowLook(1, breath, tunables)) == 0;
            });
        };
        QVERIFY(shownAt(1));
        QVERIFY(shownAt(0));

        // A glow that does not move has no frame due.
        const auto still = [&](double) { return glow::glowLook(1, 0.5, tunables); };
        QCOMPARE(glow::nextBreathFrame(still, still(0), 10, pace), 10 + 60 * pace.tick);
    }

    // Whatever the tunables say, painting finishes without a crash or a hang.
    // The bound only catches a runaway: the widest blur takes a fraction of a
    // second here and a few seconds under the sanitizers on a busy machine.
    void wildTunables_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        for (const char* name : { "TW_GLOW_WIDTH", "TW_GLOW_BLOOM", "TW_GLOW_BLUR", "TW_GLOW_NOTCH_RADIUS" })
            for (const char* value : { "nan", "-40", "0", "1e308", "inf", "-inf" })
                QTest::newRow(qPrintable(QStringLiteral("%1=%2").arg(name, value))) << QByteArray(name) << QByteArray(value);
    }
    void wildTunables()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        qputenv(name.constData(), value);
        auto cleanup = qScopeGuard([&] { qunsetenv(name.constData()); });
        auto poller = previewPoller("talking");
        QTRY_COMPARE(poller->state(), VState::talking);
        for (const double inset : { 8.0, -1e9, std::numeric_limits<double>::quiet_NaN() }) {
            glow::ScreenEdgeGlow glow(poller.get(), 4, inset, 30, QRectF(300, 0, 200, 32));
            glow.resize(800, 600);
            glow.show();
            QElapsedTimer clock;
            clock.start();
            render(glow, gTime + 0.4);
            QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));

            // Over a compositor, the edge windows: whatever they are cut to,
            // they draw, and their opacities stay between 0 and 1.
            glow::EdgeGlowWindows edges(poller.get(), QGuiApplication::primaryScreen(), 4, inset, 30,
                                        QRectF(300, 0, 200, 32), false);
            edges.show();
            edges.present();
            composited(edges, QGuiApplication::primaryScreen()->geometry(), Qt::black);
            for (const auto& panel : edges.panels()) {
                const double opacity = panel->windowHandle()->opacity();
                QVERIFY2(opacity >= 0 && opacity <= 1, qPrintable(QString::number(opacity)));
            }
            QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));

            // Without a compositor the panel is opaque: it may paint its line
            // and nothing else, and with no line, nothing at all.
            glow.setOpaqueFallback(true);
            const QImage opaque = render(glow, gTime + 0.4);
            QCOMPARE(opaque.pixelColor(400, 300).alpha(), 0);
            if (glow.lineRegion().isEmpty()) {
                QImage blank(opaque.size(), opaque.format());
                blank.fill(Qt::transparent);
                QVERIFY(opaque == blank);
            }
        }
    }

private:
    testing::TestHome m_home;
};

QTEST_MAIN(GlowPaintTest)
#include "tst_glow_paint.moc"
