#include "Tellwick/screens/OnboardingView.h"

#include "Tellwick/core/AppModel.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CenteredColumn.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/PromptRow.h"
#include "Tellwick/screens/StepRow.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/screens/Wordmark.h"
#include "paint/Fonts.h"

#include <QVBoxLayout>

namespace tellwick {

const QString OnboardingView::kPrompt = QStringLiteral("I just downloaded Tellwick, go check it.");

OnboardingView::OnboardingView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
    , m_card(new GlassCard(18, this))
    , m_prompt(new PromptRow(kPrompt, m_card))
    , m_allDone(new CapsuleButton(QStringLiteral("All Done"), CapsuleButton::primaryPill(30), this))
{
    auto* steps = new QVBoxLayout(m_card);
    steps->setContentsMargins(24, 24, 24, 24);
    steps->setSpacing(18);
    steps->addWidget(new StepRow(1, QStringLiteral("Open your AI terminal and say:"), m_prompt, m_card));
    steps->addWidget(new StepRow(2, QStringLiteral("Your agent wires itself and replies “All Done”."),
                                 makeLabel(QStringLiteral("It binds Tellwick to itself so it can speak and listen, sharing one "
                                                          "mic politely with your other agents."),
                                           paint::uiFont(13), Brand::slate(), m_card, true),
                                 m_card));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(22);
    column->addStretch(1);
    column->addWidget(new Wordmark(46, this), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Your agents have a voice. And the discipline to be worth hearing."),
                                paint::uiFont(15), Brand::grey(0.82), this),
                      0, Qt::AlignHCenter);
    column->addLayout(centeredRow(m_card, 560));
    column->addWidget(m_allDone, 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Click this once your agent has replied “All Done”."), paint::uiFont(12),
                                Brand::slate(), this),
                      0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_prompt->copyButton(), &QAbstractButton::clicked, this, &OnboardingView::copyPrompt);
    connect(m_allDone, &QAbstractButton::clicked, this, [this] { m_model.startAudit(); });
}

void OnboardingView::copyPrompt()
{
    m_model.playClick();
    m_prompt->copyButton()->copy(kPrompt);
}

} // namespace tellwick
