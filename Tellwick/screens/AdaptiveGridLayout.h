#pragma once

#include <QLayout>
#include <QList>

namespace tellwick {

// A grid whose column count follows its width: as many columns as fit when
// each is at least kMinColumn wide with kSpacing between them, sharing the
// width equally. Items fill the columns row by row from the leading edge;
// each row is as tall as its tallest item, and the items of a row share its
// height.
class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    static constexpr int kMinColumn = 250;
    static constexpr int kSpacing = 16;

    explicit AdaptiveGridLayout(QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    static int columnsFor(int width);
    int columns() const { return columnsFor(geometry().width()); }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

} // namespace tellwick
