#include "Tellwick/screens/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace tellwick {

AdaptiveGridLayout::AdaptiveGridLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    qDeleteAll(m_items);
}

int AdaptiveGridLayout::columnsFor(int width)
{
    return std::max(1, (width + kSpacing) / (kMinColumn + kSpacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize AdaptiveGridLayout::sizeHint() const
{
    const int width = 2 * kMinColumn + kSpacing;
    return { width, heightForWidth(width) };
}

QSize AdaptiveGridLayout::minimumSize() const
{
    // The height follows the width (heightForWidth); a minimum taken at one
    // column would make a wide grid reserve the height of a narrow one.
    return { kMinColumn, 0 };
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    // A hidden widget takes no cell: its neighbours close up.
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    const int columns = columnsFor(rect.width());
    const double columnWidth = double(rect.width() - kSpacing * (columns - 1)) / columns;
    int y = rect.top();
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        const qsizetype last = std::min<qsizetype>(first + columns, shown.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i) {
            QLayoutItem* item = shown[i];
            const int w = int(columnWidth);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = std::max({ rowHeight, h, item->minimumSize().height() });
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                const int column = int(i - first);
                const int x0 = rect.left() + int(column * (columnWidth + kSpacing) + 0.5);
                const int x1 = rect.left() + int(column * (columnWidth + kSpacing) + columnWidth + 0.5);
                shown[i]->setGeometry(QRect(x0, y, x1 - x0, rowHeight));
            }
        }
        y += rowHeight + kSpacing;
    }
    return shown.isEmpty() ? 0 : y - kSpacing - rect.top();
}

} // namespace tellwick
