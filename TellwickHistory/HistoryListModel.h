#pragma once

#include "TellwickHistory/Utterance.h"

#include <QAbstractListModel>

#include <optional>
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
        // The utterance's index in the history; -1 for the group's heading.
        int item;
        bool first; // the group's first utterance
        bool last;  // the group's last utterance
    };

    // A group as the list shows it: its key and its utterances' indices.
    struct Section {
        QString id;
        int unheard = 0;
    };

    explicit HistoryListModel(HistoryModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Entry& entry(int row) const { return m_entries[size_t(row)]; }
    bool isHeading(int row) const { return entry(row).item < 0; }
    const Section& section(int row) const { return m_sections[size_t(entry(row).group)]; }
    // An utterance row's utterance, read back from the history file; absent
    // when the file no longer holds it (the history is then read again).
    std::optional<Utterance> utterance(int row) const;
    // What an utterance row shows: its utterance, or while the history is
    // read again, a row with nothing said and no clips.
    Utterance shown(int row) const;

    // "3 new" with unheard utterances, else empty.
    static QString unheardText(int unheard);

private:
    void rebuild();

    HistoryModel& m_model;
    std::vector<Section> m_sections;
    std::vector<Entry> m_entries;
};

} // namespace history
