#include "Tellwick/screens/PromptRow.h"

#include "paint/Brand.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"
#include "paint/Shapes.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tellwick {

PromptRow::PromptRow(const QString& prompt, QWidget* parent)
    : QWidget(parent)
    , m_prompt(makeLabel(prompt, paint::monoFont(14), Brand::mint(), this))
    , m_copy(new CopyButton(this))
{
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_prompt->setCursor(Qt::IBeamCursor);
    m_prompt->setAccessibleName(prompt);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    row->addWidget(m_prompt);
    row->addStretch(1);
    row->addWidget(m_copy);
}

void PromptRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath plate = paint::continuousRoundedRect(area, 11);
    painter.fillPath(plate, QColor(0, 0, 0, 115));
    painter.strokePath(plate, QPen(Brand::withAlpha(Brand::mint(), 0.25), 1));
}

} // namespace tellwick
