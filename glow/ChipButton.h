#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMarginsF>

namespace glow {

// A plain button drawn as a capsule chip around its label: no platform
// chrome, a little brighter under the pointer, darker while pressed. Its
// owner may fade it with the content it belongs to.
class ChipButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Style {
        QFont font;
        QColor text;
        QColor fill;
        double marginX = 10;
        double marginY = 4;
    };

    ChipButton(const QString& text, Style style, QWidget* parent = nullptr);

    void setStyle(const Style& style);
    void setOpacity(double opacity);
    QSizeF chipSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Style m_style;
    double m_opacity = 1;
    bool m_hovered = false;
};

} // namespace glow
