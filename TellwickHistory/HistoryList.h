#pragma once

#include <QListView>

namespace history {

class RowDelegate;

// The list of the viewer's rows. Only the rows that come into view have their
// height worked out: each paint first measures the rows it is about to show
// (and those of the next page), and lays the list out again when one of them
// turned out shorter than the tallest row it counted as. The rest of a long
// history is never measured, so the first frame and every frame after it
// cost what the window shows, not what the history holds.
class HistoryList : public QListView {
    Q_OBJECT
public:
    HistoryList(RowDelegate& delegate, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void measureShownRows();

    RowDelegate& m_delegate;
};

} // namespace history
