#pragma once

#include "Tellwick/screens/GlassCard.h"

class QLabel;

namespace tellwick {

class CapsuleButton;

// A card of the console home's action row: a symbol, a title, a text that
// wraps onto as many lines as it needs, and a button at the bottom.
class ActionCard : public GlassCard {
    Q_OBJECT
public:
    ActionCard(const QString& symbol, const QString& title, const QString& button, QWidget* parent = nullptr);

    void setText(const QString& text);
    QLabel* textLabel() const { return m_text; }
    CapsuleButton* button() const { return m_button; }

private:
    QLabel* m_text;
    CapsuleButton* m_button;
};

// A card of the feature grid: a symbol, a title and a description.
class FeatureCard : public GlassCard {
    Q_OBJECT
public:
    FeatureCard(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr);
};

} // namespace tellwick
