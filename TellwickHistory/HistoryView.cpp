/*
 * Builds the viewer window: a header with a title and a Refresh button above a stack that shows
 * either an empty-state label or the history list. The list paints through RowDelegate over
 * HistoryListModel. The delegate's play and reply requests, and keys caught by an event filter on
 * the list, read the row's utterance back and hand it to HistoryActions; a reply also closes the
 * window. The model is read again when Refresh is pressed and, on the first showing only, when its
 * files changed; each changed signal chooses between the label and the list again.
 */
#include "TellwickHistory/HistoryView.h"

#include "TellwickHistory/HistoryActions.h"
#include "TellwickHistory/HistoryList.h"
#include "TellwickHistory/HistoryListModel.h"
#include "TellwickHistory/HistoryModel.h"
#include "TellwickHistory/Row.h"
#include "TellwickHistory/RowDelegate.h"
#include "paint/Fonts.h"
#include "paint/Icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace history {

namespace {

QIcon symbolIcon(const QString& symbol, const QColor& colour)
{
    QIcon icon;
    // Drawn at 16 and 32 pixels so the icon holds a pixmap at both sizes, the symbol at nine
    // tenths of the side: 14.4 at 16.
    for (int side : { 16, 32 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint::drawIcon(painter, QRectF(0, 0, side, side), symbol, side * 0.9, colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// m_delegate is built on *m_listModel and m_list on *m_delegate, which relies on the members being
// declared in this order, since initialisation follows declaration order.
HistoryView::HistoryView(HistoryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_listModel(new HistoryListModel(model, this))
    , m_delegate(new RowDelegate(*m_listModel, this))
    , m_refresh(new QToolButton(this))
    , m_body(new QStackedWidget(this))
    , m_empty(new QLabel(QStringLiteral("Nothing said yet."), this))
    , m_list(new HistoryList(*m_delegate, this))
{
    setMinimumSize(380, 460);

    auto* title = new QLabel(QStringLiteral("Voice history"), this);
    title->setFont(paint::uiFont(14, paint::Semibold));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::Text)));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_refresh);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    m_empty->setAlignment(Qt::AlignCenter);
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, Row::secondary(palette()));
    m_empty->setPalette(muted);

    // Rows of many heights over a long history, of which only those shown
    // are measured (HistoryList); scrolled by pixel.
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_list->setSpacing(0);
    // The list lies on the window's colour; its groups are cards of the base colour.
    m_list->viewport()->setBackgroundRole(QPalette::Window);
    m_list->setAccessibleName(QStringLiteral("Utterances"));
    // The list itself for key presses, its viewport for resizes.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(m_body, 1);

    // Refresh reloads whether or not the files changed.
    connect(m_refresh, &QToolButton::clicked, &m_model, &HistoryModel::refresh);
    connect(&m_model, &HistoryModel::changed, this, &HistoryView::showBody);
    connect(m_delegate, &RowDelegate::playRequested, this, &HistoryView::play);
    connect(m_delegate, &RowDelegate::replyRequested, this, &HistoryView::reply);
    // Before any load the history is empty, so the window opens on the empty label.
    showBody();
}

bool HistoryView::showsEmpty() const
{
    return m_body->currentWidget() == m_empty;
}

void HistoryView::showBody()
{
    m_body->setCurrentWidget(m_model.history().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
}

void HistoryView::showEvent(QShowEvent*)
{
    // Later showings do not look at the files again; the first one always loads, since nothing was
    // loaded yet.
    if (m_appeared)
        return;
    m_appeared = true;
    m_model.refreshIfChanged();
}

void HistoryView::play(int row)
{
    // Nothing when the file no longer holds the row's line.
    const std::optional<Utterance> u = m_listModel->utterance(row);
    // Only the first clip is played.
    if (u && !u->clips.isEmpty())
        HistoryActions::playClip(u->clips.first());
}

void HistoryView::reply(int row)
{
    if (const std::optional<Utterance> u = m_listModel->utterance(row))
        sendReply(u->agentId, u->id);
}

void HistoryView::sendReply(const QString& agentId, const QString& entryId)
{
    HistoryActions::replyTo(agentId, entryId);
    // The top-level window is closed once the reply is handed over.
    if (QWidget* top = window())
        top->close();
}

void HistoryView::replyFromKeyboard(int row)
{
    // A reply cannot be taken back: the row's reply symbol shows pressed for
    // a moment first, as a clicked button does, so the person sees what the
    // keys are doing. The reply goes to the utterance of this moment, even if
    // the list is rebuilt meanwhile.
    if (m_replying)
        return;
    const std::optional<Utterance> u = m_listModel->utterance(row);
    if (!u)
        return;
    // Blocks a second Ctrl+R while the timer runs; the agent and entry ids are captured by value,
    // so a rebuilt list cannot change where the reply goes.
    m_replying = true;
    m_delegate->setPressedReply(row);
    // Only the row's own rectangle is repainted to show the pressed symbol.
    m_list->viewport()->update(m_list->visualRect(m_listModel->index(row)));
    QTimer::singleShot(kPressedReplyMs, this, [this, agentId = u->agentId, entryId = u->id] {
        // The pressed look is cleared before the reply is sent and the window closes.
        m_delegate->setPressedReply(-1);
        m_replying = false;
        sendReply(agentId, entryId);
    });
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        // The delegate measures row heights at the viewport's width, so a new width needs the rows
        // laid out again; the resize event still goes on to the viewport.
        m_delegate->setWidth(m_list->viewport()->width());
        m_list->doItemsLayout();
    }
    // From the keyboard: Space or Enter plays the selected utterance, Ctrl+R
    // replies to it. No single key replies: a reply cannot be undone.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        // On a heading, or with no current row, these keys go on to the list as usual.
        if (current.isValid() && !m_listModel->isHeading(current.row())) {
            if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                play(current.row());
                // Consumed, so the list does not also act on the key.
                return true;
            }
            if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_R)) {
                replyFromKeyboard(current.row());
                return true;
            }
        }
    }
    // Every other event is passed on untouched.
    return QWidget::eventFilter(watched, event);
}

} // namespace history
