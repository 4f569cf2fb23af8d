#pragma once

#include "TellwickHistory/Row.h"

#include <QStyledItemDelegate>

#include <vector>

namespace history {

class HistoryListModel;

// Paints the list's rows (group headings and utterances) and turns clicks on
// a row's play and reply symbols into requests.
//
// An utterance's height depends on how many lines its text wraps to, which
// takes a text layout of a few hundred microseconds: for a long history,
// seconds before the list could first be drawn. So a row's height is worked
// out only once the row is to be shown (measure()), and kept for the width;
// until then the row counts as the tallest a row can be, which costs nothing
// to know. A row measured can only shrink.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowDelegate(HistoryListModel& model, QObject* parent = nullptr);

    // Forgets every height when the width changes.
    void setWidth(int width);
    // Works out a row's height unless already known; true when it differs
    // from the height the row was laid out with (the list must then be laid
    // out again).
    bool measure(int row);
    // The height a row is laid out with: its own once measured, else the
    // tallest a row can be.
    int height(int row) const;
    // How many rows have their height worked out, for the tests.
    int measuredRows() const;
    // The row whose reply symbol is drawn pressed; -1 for none. Forgotten
    // when the list is rebuilt.
    void setPressedReply(int row);
    int pressedReply() const { return m_pressedReply; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The reply symbol's tooltip, as rich text that shows the label as plain text.
    static QString replyTooltip(const QString& label);
    static const QString kPlayTooltip;

signals:
    void playRequested(int row);
    void replyRequested(int row);

private:
    void forgetHeights();

    // 0 while not measured.
    std::vector<int>& heights();
    // The row's text as laid out at the width, kept for the rows measured or
    // drawn last: a row scrolled through is drawn many times, its text laid
    // out once.
    const Row::Lines& linesOf(int row, const Utterance& u) const;

    struct KeptLines {
        int row = -1;
        int width = 0;
        Row::Lines lines;
    };

    HistoryListModel& m_model;
    int m_width = 420;
    std::vector<int> m_heights;
    int m_headingHeight = 0;
    int m_tallest = 0;
    mutable std::vector<KeptLines> m_lines;
    int m_pressedReply = -1;
};

} // namespace history
