#include "Tellwick/screens/HomeCards.h"

#include "paint/Brand.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/SymbolView.h"
#include "Tellwick/screens/TextLabel.h"
#include "paint/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tellwick {

namespace {

constexpr int kMinCardHeight = 150;

} // namespace

ActionCard::ActionCard(const QString& symbol, const QString& title, const QString& button, QWidget* parent)
    : GlassCard(18, parent)
    , m_text(makeLabel(QString(), paint::uiFont(12.5), Brand::grey(0.72), this, true))
{
    CapsuleButton::Look look;
    look.outline = Brand::withAlpha(Brand::cyan(), 0.35);
    look.foreground = Brand::cyan();
    look.font = paint::uiFont(13, paint::Medium);
    look.paddingH = 14;
    look.paddingV = 8;
    m_button = new CapsuleButton(button, look, this);

    setMinimumHeight(kMinCardHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(new SymbolView(symbol, 20, SymbolView::signal(), this));
    column->addWidget(makeLabel(title, paint::uiFont(15, paint::Semibold), Brand::frost(), this));
    column->addWidget(m_text);
    column->addSpacing(4);
    column->addStretch(1);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    setAccessibleName(title);
}

void ActionCard::setText(const QString& text)
{
    m_text->setText(text);
}

FeatureCard::FeatureCard(const QString& symbol, const QString& title, const QString& description, QWidget* parent)
    : GlassCard(18, parent)
{
    setMinimumHeight(kMinCardHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(new SymbolView(symbol, 22, SymbolView::signal(), this));
    column->addWidget(makeLabel(title, paint::uiFont(16, paint::Semibold), Brand::frost(), this));
    column->addWidget(makeLabel(description, paint::uiFont(13), Brand::grey(0.72), this, true));
    column->addStretch(1);
    setAccessibleName(title);
}

} // namespace tellwick
