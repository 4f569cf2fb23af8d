#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace tellwick {

// A thin scroll indicator for the dark screens: a rounded handle on no track.
class SlimScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SlimScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gives the area a slim vertical bar that floats over its content, as
    // overlay scroll bars do, instead of taking width from it.
    static void install(QAbstractScrollArea* area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tellwick
