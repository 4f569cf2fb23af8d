#include "Tellwick/screens/StatusPill.h"

#include "Tellwick/core/AppModel.h"
#include "paint/Brand.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/StatusDot.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tellwick {

StatusPill::StatusPill(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dot(new StatusDot(this))
    , m_label(makeLabel(QString(), paint::uiFont(13), Brand::frost(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_label);
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::Online || field == AppModel::Field::Hushed)
            refresh();
    });
    refresh();
}

void StatusPill::refresh()
{
    const bool online = m_model.online();
    m_dot->setState(online ? Brand::mint() : Brand::slate(), online ? Brand::mint() : QColor());
    m_label->setText(m_model.hushed() ? QStringLiteral("Quiet") : online ? QStringLiteral("Voice is live") : QStringLiteral("Starting…"));
    setAccessibleName(m_label->text());
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, rect(), 999);
}

} // namespace tellwick
