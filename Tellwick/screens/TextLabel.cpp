#include "Tellwick/screens/TextLabel.h"

namespace tellwick {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    setLabelColour(label, colour);
    if (wrap) {
        // Keep the height-for-width flag that word wrap set on the policy.
        QSizePolicy policy = label->sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Minimum);
        label->setSizePolicy(policy);
    }
    return label;
}

void setLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

} // namespace tellwick
