#pragma once

#include "TellwickHistory/AgentGroup.h"

#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace history {

class HistoryListModel;
class HistoryModel;
class RowDelegate;

// The viewer's window content: "Voice history" with Refresh, a divider, and
// the utterances grouped by agent, or "Nothing said yet.".
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(HistoryModel& model, QWidget* parent = nullptr);

    static QList<AgentGroup> groups(const QList<Utterance>& items) { return AgentGroup::group(items); }

    QListView* list() const { return m_list; }
    HistoryListModel* listModel() const { return m_listModel; }
    QLabel* emptyLabel() const { return m_empty; }
    QToolButton* refreshButton() const { return m_refresh; }
    bool showsEmpty() const;

    void play(int row);
    void reply(int row);

    // How long the reply symbol shows pressed before a reply from the
    // keyboard goes out, as long as a button's animated click.
    static constexpr int kPressedReplyMs = 100;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBody();
    void replyFromKeyboard(int row);
    void sendReply(const QString& agentId, const QString& entryId);

    HistoryModel& m_model;
    HistoryListModel* m_listModel;
    RowDelegate* m_delegate;
    QToolButton* m_refresh;
    QStackedWidget* m_body;
    QLabel* m_empty;
    QListView* m_list;
    bool m_appeared = false;
    bool m_replying = false;
};

} // namespace history
