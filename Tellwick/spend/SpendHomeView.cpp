#include "Tellwick/spend/SpendHomeView.h"

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tellwick {

SpendHomeView::SpendHomeView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
{
    CapsuleButton::Look look = CapsuleButton::outlineCapsule(paint::uiFont(14, paint::Semibold));
    look.symbolSize = 14;
    m_console = new CapsuleButton(QStringLiteral("Open the console"), look, this);
    m_console->setSymbol(QStringLiteral("slider.horizontal.3"));
    m_console->setToolTip(QStringLiteral("Open the console: setup, the live floor, history, updates"));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(makeLabel(QStringLiteral("Your Claude Code spend will live here."), paint::uiFont(18, paint::Semibold),
                                Brand::paper(), this),
                      0, Qt::AlignHCenter);
    column->addWidget(m_console, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_console, &QAbstractButton::clicked, this, [this] {
        m_model.playClick();
        m_model.setHomeTab(AppModel::HomeTab::Console);
    });
}

void SpendHomeView::appeared()
{
    m_model.startSpendMeter();
}

void SpendHomeView::disappearing()
{
    m_model.stopSpendMeter();
}

void SpendHomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::withAlpha(Brand::coal(), 0.97));
    painter.fillRect(QRect(0, 0, width(), 2), Brand::withAlpha(Brand::clay(), 0.5));
}

} // namespace tellwick
