#include "Tellwick/screens/StepRow.h"

#include "paint/Brand.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tellwick {

StepBadge::StepBadge(int number, QWidget* parent)
    : QWidget(parent)
    , m_number(number)
{
    setFixedSize(28, 28);
}

void StepBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::signal(rect()));
    painter.drawEllipse(rect());
    painter.setFont(paint::uiFont(14, paint::Bold));
    painter.setPen(Brand::pillText());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

StepRow::StepRow(int number, const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new StepBadge(number, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    column->addWidget(makeLabel(title, paint::uiFont(15, paint::Semibold), Brand::frost(), this, true));
    column->addWidget(content);
    row->addLayout(column, 1);
}

} // namespace tellwick
