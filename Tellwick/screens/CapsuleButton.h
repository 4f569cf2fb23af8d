#pragma once

#include "Tellwick/screens/KeyboardButton.h"
#include <QColor>
#include <QFont>

namespace tellwick {

// The console's buttons: a row of an optional symbol (or a spinner while
// busy) and a word, padded, on a capsule that is filled, outlined or both.
// No system chrome: the look is the design's; pressed buttons dim a little,
// disabled ones more, and keyboard focus shows a ring. Space, Enter and
// Return press it; its text (or tooltip) is its accessible name.
class CapsuleButton : public KeyboardButton {
    Q_OBJECT
public:
    enum class Fill { None, Signal, Colour };

    struct Look {
        Fill fill = Fill::None;
        QColor fillColour;
        // An invalid colour draws no outline.
        QColor outline;
        QColor foreground;
        QFont font;
        qreal symbolSize = 13;
        qreal paddingH = 18;
        qreal paddingV = 11;
        qreal spacing = 8;
        // Below zero: a capsule.
        qreal radius = -1;
    };

    CapsuleButton(const QString& text, const Look& look, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    // While busy a small spinner stands in for the symbol.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The near-black-on-signal primary button ("All Done", "Continue").
    static Look primaryPill(qreal paddingH);
    // The signal capsule of the console home's main actions.
    static Look accentCapsule(qreal spacing, qreal paddingV);
    // The white-outlined capsule of secondary actions.
    static Look outlineCapsule(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The capsule, outline and focus ring; subclasses may paint content of their own.
    QPainterPath shape() const;
    void paintBackground(QPainter& painter, const Look& look, qreal opacity) const;
    void paintContent(QPainter& painter, const Look& look, const QString& symbol, const QString& text, qreal opacity) const;
    void paintFocusRing(QPainter& painter) const;
    qreal stateOpacity() const;
    QSizeF contentSize(const Look& look, const QString& symbol, const QString& text) const;

private:
    void syncAccessibleName();

    Look m_look;
    QString m_symbol;
    bool m_busy = false;
};

} // namespace tellwick
