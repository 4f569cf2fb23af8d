#include "Tellwick/screens/AuditRow.h"

#include "paint/Brand.h"
#include "Tellwick/screens/Spinner.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"
#include "paint/FrameTicker.h"
#include "paint/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tellwick {

StatusMark::StatusMark(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(26, 26);
}

void StatusMark::setOk(std::optional<bool> ok)
{
    if (ok == m_ok)
        return;
    m_ok = ok;
    update();
}

void StatusMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!m_ok) {
        painter.setBrush(Brand::white(0.1));
        painter.drawEllipse(rect());
        Spinner::paintArc(painter, QRectF(rect()).adjusted(6, 6, -6, -6), Brand::white(0.85));
        paint::FrameTicker::shared().requestFrame(this);
        return;
    }
    const QColor colour = *m_ok ? Brand::mint() : Brand::red();
    painter.setBrush(Brand::withAlpha(colour, 0.25));
    painter.drawEllipse(rect());
    paint::drawIcon(painter, rect(), *m_ok ? QStringLiteral("checkmark") : QStringLiteral("xmark"), 15, colour);
}

AuditRow::AuditRow(const AuditLine& line, QWidget* parent)
    : QWidget(parent)
    , m_mark(new StatusMark(this))
    , m_label(makeLabel(QString(), paint::uiFont(14, paint::Medium), Brand::frost(), this, true))
    , m_detail(makeLabel(QString(), paint::uiFont(12), Brand::slate(), this, true))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_label);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    setLine(line);
}

void AuditRow::setLine(const AuditLine& line)
{
    m_line = line;
    m_mark->setOk(line.ok);
    m_label->setText(line.label);
    m_detail->setText(line.detail);
    m_detail->setVisible(!line.detail.isEmpty());
    setAccessibleName(line.label);
    setAccessibleDescription(!line.ok ? QStringLiteral("checking") : *line.ok ? QStringLiteral("passed") : QStringLiteral("failed"));
}

} // namespace tellwick
