#pragma once

#include <QBrush>
#include <QWidget>

#include <functional>

namespace tellwick {

// One symbol of the icon font, drawn with a colour or with a gradient that
// spans the symbol (the brush maker gets the symbol's bounds).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    using BrushMaker = std::function<QBrush(const QRectF& bounds)>;

    SymbolView(const QString& symbol, qreal size, BrushMaker brush, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    static BrushMaker solid(const QColor& colour);
    static BrushMaker signal();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_size;
    BrushMaker m_brush;
};

} // namespace tellwick
