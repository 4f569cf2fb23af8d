#include "glow/OverlayPanel.h"

#include "platform/OverlayWindow.h"

namespace glow {

OverlayPanel::OverlayPanel(Kind kind, QWidget* content, bool translucent)
    : m_kind(kind)
    , m_content(content)
    , m_translucent(translucent)
{
    setObjectName(kind == Kind::Glow ? QStringLiteral("tellwick-glow") : QStringLiteral("tellwick-hud"));
    setWindowTitle(kind == Kind::Glow ? QStringLiteral("Tellwick glow") : QStringLiteral("Tellwick live transcript"));
    content->setParent(this);
    content->setGeometry(rect());
    platform::OverlayWindow::prepare(this, translucent);
}

void OverlayPanel::setFrame(const QRect& frame)
{
    setGeometry(frame);
    m_content->setGeometry(QRect(QPoint(0, 0), frame.size()));
}

void OverlayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
}

} // namespace glow
