#include "TellwickHistory/RowDelegate.h"

#include "TellwickHistory/HistoryListModel.h"
#include "TellwickHistory/Row.h"
#include "TellwickHistory/ShownText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace history {

namespace {

// A tooltip is a line or two: a longer label is cut there.
constexpr qsizetype kMaxTooltipLabel = 200;

} // namespace

const QString RowDelegate::kPlayTooltip = QStringLiteral("Play what was said");

RowDelegate::RowDelegate(HistoryListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_headingHeight(int(Row::headingHeight()))
    , m_tallest(int(Row::heightOfLines(Row::kMaxLines)))
{
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        forgetHeights();
        m_pressedReply = -1;
    });
}

QString RowDelegate::replyTooltip(const QString& label)
{
    // A tooltip is read as rich text whenever Qt guesses it might be, and the
    // label comes from the history file: markup in it would be drawn, and an
    // image tag would load whatever file it names. Escaped and wrapped as a
    // paragraph, the text is always rich and never holds markup of its own.
    const QString shown = ShownText::clipped(label, kMaxTooltipLabel);
    return Qt::convertFromPlainText(QStringLiteral("Reply to ") + shown + QStringLiteral(" by voice"), Qt::WhiteSpaceNormal);
}

void RowDelegate::forgetHeights()
{
    m_heights.assign(size_t(m_model.rowCount()), 0);
    m_lines.clear();
}

const Row::Lines& RowDelegate::linesOf(int row, const Utterance& u) const
{
    // More places than rows on a screen, one per row, by the row's number:
    // the rows of a screen and of the pages beside it never share one.
    constexpr size_t kKept = 512;
    if (m_lines.empty())
        m_lines.resize(kKept);
    KeptLines& kept = m_lines[size_t(row) % kKept];
    if (kept.row != row || kept.width != m_width)
        kept = { row, m_width, Row::lines(m_width, u) };
    return kept.lines;
}

void RowDelegate::setPressedReply(int row)
{
    m_pressedReply = row;
}

void RowDelegate::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    forgetHeights();
}

std::vector<int>& RowDelegate::heights()
{
    if (m_heights.size() != size_t(m_model.rowCount()))
        m_heights.assign(size_t(m_model.rowCount()), 0);
    return m_heights;
}

bool RowDelegate::measure(int row)
{
    if (m_model.isHeading(row))
        return false;
    int& height = heights()[size_t(row)];
    if (height != 0)
        return false;
    height = int(Row::heightOfLines(linesOf(row, m_model.shown(row)).count));
    return height != m_tallest;
}

int RowDelegate::measuredRows() const
{
    return int(std::count_if(m_heights.begin(), m_heights.end(), [](int height) { return height != 0; }));
}

int RowDelegate::height(int row) const
{
    if (m_model.isHeading(row))
        return m_headingHeight;
    const int known = size_t(row) < m_heights.size() ? m_heights[size_t(row)] : 0;
    return known != 0 ? known : m_tallest;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Asked for every row whenever the list is laid out: never measures.
    return { m_width, height(index.row()) };
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    if (m_model.isHeading(row)) {
        const HistoryListModel::Section& section = m_model.section(row);
        Row::paintHeading(*painter, option.rect, section.id, HistoryListModel::unheardText(section.unheard), option.palette);
        return;
    }
    const HistoryListModel::Entry& entry = m_model.entry(row);
    const Utterance u = m_model.shown(row);
    const Row::Lines lines = option.rect.width() == m_width ? linesOf(row, u) : Row::lines(option.rect.width(), u);
    Row::paint(*painter, option.rect, u, lines, option.palette, option.state & QStyle::State_Selected,
               entry.first, entry.last, row == m_pressedReply ? Row::ReplyLook::Pressed : Row::ReplyLook::Normal);
}

bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || m_model.isHeading(index.row()))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Row::Geometry g = Row::layout(option.rect, m_model.shown(index.row()));
    if (g.play.contains(mouse->position())) {
        emit playRequested(index.row());
        return true;
    }
    if (g.reply.contains(mouse->position())) {
        emit replyRequested(index.row());
        return true;
    }
    return false;
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                            const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && !m_model.isHeading(index.row())) {
        const Utterance u = m_model.shown(index.row());
        const Row::Geometry g = Row::layout(option.rect, u);
        QString tip;
        if (g.play.contains(event->pos()))
            tip = kPlayTooltip;
        else if (g.reply.contains(event->pos()))
            tip = replyTooltip(u.label);
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace history
