#pragma once

#include <QStyledItemDelegate>

#include <vector>

namespace history {

class HistoryListModel;

// Paints the list's rows (group headings and utterances) and turns clicks on
// a row's play and reply symbols into requests. Row heights are worked out
// once per width and kept.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowDelegate(HistoryListModel& model, QObject* parent = nullptr);

    void setWidth(int width);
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

    HistoryListModel& m_model;
    int m_width = 420;
    mutable std::vector<int> m_heights;
    int m_pressedReply = -1;
};

} // namespace history
