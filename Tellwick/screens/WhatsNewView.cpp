#include "Tellwick/screens/WhatsNewView.h"

#include "Tellwick/core/AppModel.h"
#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/CenteredColumn.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/SymbolView.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/screens/Wordmark.h"
#include "paint/Fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tellwick {

const QStringList WhatsNewView::kItems {
    QStringLiteral("A new home screen: your real Claude Code spend, live, built for an office monitor."),
    QStringLiteral("A split-flap flip clock and your true month, today, and total spend, readable across the room."),
    QStringLiteral("The real Claude Code identity, animated while your agents work and tokens flow."),
    QStringLiteral("Spend by model and a daily history, all from your own machine, never a mock."),
    QStringLiteral("Light by design: it pauses when the window is hidden, so it never slows your computer."),
    QStringLiteral("Setup, the live floor, history, and updates moved one screen back, a tap away."),
};

WhatsNewView::WhatsNewView(AppModel& model, const QStringList& items, QWidget* parent)
    : ConsoleScreen(parent)
    , m_card(new GlassCard(18, this))
    , m_continue(new CapsuleButton(QStringLiteral("Continue"), CapsuleButton::primaryPill(32), this))
{
    auto* list = new QVBoxLayout(m_card);
    list->setContentsMargins(26, 26, 26, 26);
    list->setSpacing(13);
    for (const QString& item : items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(11);
        line->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, SymbolView::solid(Brand::mint()), m_card),
                        0, Qt::AlignTop);
        line->addWidget(makeLabel(item, paint::uiFont(14), Brand::grey(0.86), m_card, true), 1);
        list->addLayout(line);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(new Wordmark(40, this), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("What’s new in ") + model.version(), paint::uiFont(18, paint::Semibold),
                                Brand::frost(), this),
                      0, Qt::AlignHCenter);
    column->addLayout(centeredRow(m_card, 560));
    column->addWidget(m_continue, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_continue, &QAbstractButton::clicked, this, [&model] { model.finishWhatsNew(); });
}

} // namespace tellwick
