#include "TellwickHistory/HistoryList.h"

#include "TellwickHistory/RowDelegate.h"

namespace history {

HistoryList::HistoryList(RowDelegate& delegate, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
{
}

void HistoryList::measureShownRows()
{
    // From the first row shown down to a screenful past the bottom, adding up
    // the heights found, so that one layout places every row shown and those
    // the next page will show. The first row shown and those above it keep
    // their place, unless the list, now shorter, can no longer be scrolled as
    // far: then rows above come into view, and are measured in turn.
    const int rows = model() ? model()->rowCount() : 0;
    const int reach = 2 * viewport()->height();
    for (int pass = 0; pass < rows; ++pass) {
        const QModelIndex first = indexAt(QPoint(0, 0));
        if (!first.isValid())
            return;
        int y = visualRect(first).top();
        bool changed = false;
        for (int row = first.row(); row < rows && y < reach; ++row) {
            changed |= m_delegate.measure(row);
            y += m_delegate.height(row);
        }
        if (!changed)
            return;
        doItemsLayout();
    }
}

void HistoryList::paintEvent(QPaintEvent* event)
{
    measureShownRows();
    QListView::paintEvent(event);
}

} // namespace history
