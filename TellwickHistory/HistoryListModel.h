#pragma once

#include "TellwickHistory/AgentGroup.h"

#include <QAbstractListModel>

#include <vector>

namespace history {

class HistoryModel;

// The grouped history as one flat list for Qt's views: a heading row per
// agent group, followed by that group's utterances.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Entry {
        int group;
        // -1 for the group's heading.
        int item;
        bool last; // the group's last utterance
    };

    explicit HistoryListModel(HistoryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Entry& entry(int row) const { return m_entries[size_t(row)]; }
    bool isHeading(int row) const { return entry(row).item < 0; }
    const AgentGroup& group(int row) const { return m_groups[entry(row).group]; }
    const Utterance& utterance(int row) const { return group(row).items[entry(row).item]; }
    const QList<AgentGroup>& groups() const { return m_groups; }

    // "3 new" for a group with unheard utterances, else empty.
    static QString unheardText(const AgentGroup& group);

private:
    void rebuild();

    HistoryModel& m_model;
    QList<AgentGroup> m_groups;
    std::vector<Entry> m_entries;
};

} // namespace history
