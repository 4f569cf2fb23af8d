#include "Tellwick/screens/AuditView.h"

#include "Tellwick/screens/AuditRow.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/CenteredColumn.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/screens/Wordmark.h"
#include "paint/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tellwick {

AuditView::AuditView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
    , m_headline(makeLabel(QString(), paint::uiFont(15), Brand::grey(0.82), this))
    , m_card(new GlassCard(18, this))
    , m_rowsLayout(new QVBoxLayout(m_card))
{
    CapsuleButton::Look back = CapsuleButton::outlineCapsule(paint::uiFont(13));
    back.paddingH = 24;
    back.paddingV = 11;
    m_back = new CapsuleButton(QStringLiteral("Back"), back, this);

    m_rowsLayout->setContentsMargins(24, 24, 24, 24);
    m_rowsLayout->setSpacing(12);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(new Wordmark(34, this), 0, Qt::AlignHCenter);
    column->addWidget(m_headline, 0, Qt::AlignHCenter);
    column->addLayout(centeredRow(m_card, 560));
    column->addWidget(m_back, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // No click: going back is quiet.
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_model.setStage(AppModel::Stage::Onboarding); });
    connect(&m_model, &AppModel::changed, this, &AuditView::refresh);
    syncRows();
    refresh(AppModel::Field::Auditing);
}

void AuditView::refresh(AppModel::Field field)
{
    if (field == AppModel::Field::Lines)
        syncRows();
    if (field != AppModel::Field::Auditing && field != AppModel::Field::Passed && field != AppModel::Field::Lines)
        return;
    const bool auditing = m_model.auditing();
    const bool passed = m_model.passed();
    m_headline->setText(auditing ? QStringLiteral("Checking everything is wired and the floor is working…")
                                 : passed ? QStringLiteral("All set.")
                                          : QStringLiteral("Not quite ready yet."));
    const bool failed = !auditing && !passed;
    const bool backAppears = failed && m_back->isHidden();
    m_back->setVisible(failed);
    // A failed audit leaves one way on: Back takes the focus, not whatever
    // the fading buttons of the audit had.
    if (backAppears && isVisible())
        m_back->setFocus(Qt::OtherFocusReason);
}

void AuditView::syncRows()
{
    const QList<AuditLine>& lines = m_model.lines();
    bool sameIds = lines.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < lines.size(); ++i)
        sameIds = m_rows[i]->line().id == lines[i].id;
    if (sameIds) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            m_rows[i]->setLine(lines[i]);
        return;
    }
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const AuditLine& line : lines) {
        auto* row = new AuditRow(line, m_card);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

} // namespace tellwick
