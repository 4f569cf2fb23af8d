#include "Tellwick/screens/WindowButtons.h"

#include "paint/Brand.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace tellwick {

namespace {

QColor litColour(WindowButton::Kind kind)
{
    switch (kind) {
    case WindowButton::Kind::Close:
        return QColor(255, 95, 87);
    case WindowButton::Kind::Minimise:
        return QColor(254, 188, 46);
    case WindowButton::Kind::Maximise:
        return QColor(40, 200, 64);
    }
    return Qt::gray;
}

QString nameOf(WindowButton::Kind kind)
{
    switch (kind) {
    case WindowButton::Kind::Close:
        return QStringLiteral("Close");
    case WindowButton::Kind::Minimise:
        return QStringLiteral("Minimise");
    case WindowButton::Kind::Maximise:
        return QStringLiteral("Maximise");
    }
    return {};
}

} // namespace

WindowButton::WindowButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setFixedSize(kDiameter, kDiameter);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(nameOf(kind));
    setAccessibleName(nameOf(kind));
}

void WindowButton::setLit(bool lit)
{
    m_lit = lit;
    update();
}

void WindowButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = m_lit || hasFocus();
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? litColour(m_kind) : Brand::white(0.2));
    painter.drawEllipse(circle);
    if (!lit)
        return;
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.3, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = circle.center();
    const qreal a = 2.6;
    switch (m_kind) {
    case Kind::Close:
        painter.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        painter.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
        break;
    case Kind::Minimise:
        painter.drawLine(c + QPointF(-a - 0.5, 0), c + QPointF(a + 0.5, 0));
        break;
    case Kind::Maximise:
        painter.drawLine(c + QPointF(-a - 0.5, 0), c + QPointF(a + 0.5, 0));
        painter.drawLine(c + QPointF(0, -a - 0.5), c + QPointF(0, a + 0.5));
        break;
    }
}

WindowButtons::WindowButtons(QWidget* window, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (auto kind : { WindowButton::Kind::Minimise, WindowButton::Kind::Maximise, WindowButton::Kind::Close }) {
        auto* button = new WindowButton(kind, this);
        row->addWidget(button);
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, window, [window, kind] {
            switch (kind) {
            case WindowButton::Kind::Close:
                window->close();
                break;
            case WindowButton::Kind::Minimise:
                window->showMinimized();
                break;
            case WindowButton::Kind::Maximise:
                window->isMaximized() ? window->showNormal() : window->showMaximized();
                break;
            }
        });
    }
}

void WindowButtons::enterEvent(QEnterEvent*)
{
    light(true);
}

void WindowButtons::leaveEvent(QEvent*)
{
    light(false);
}

void WindowButtons::light(bool lit)
{
    for (WindowButton* button : m_buttons)
        button->setLit(lit);
}

} // namespace tellwick
