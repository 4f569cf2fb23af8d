/*
 * Flattens the grouped history into rows for a Qt view. rebuild runs at construction and on every
 * changed signal of the HistoryModel: it groups the history's entries by key, in the order each
 * key first appears, and lays out one heading row per group followed by that group's utterances.
 * Rows hold only indices into the history, so an utterance's line is read back from the file only
 * when utterance or shown is asked for its row. A heading is told apart by an item of -1.
 */
#include "TellwickHistory/HistoryListModel.h"

#include "TellwickHistory/HistoryModel.h"
#include "TellwickHistory/ShownText.h"


namespace history {

HistoryListModel::HistoryListModel(HistoryModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
{
    connect(&m_model, &HistoryModel::changed, this, &HistoryListModel::rebuild);
    rebuild();
}

void HistoryListModel::rebuild()
{
    // The same grouping as AgentGroup::group, kept as indices into the
    // history, whose group keys are already told apart by number.
    beginResetModel();
    const HistoryIndex& history = m_model.history();
    m_sections.clear();
    std::vector<std::vector<int>> members;
    // The section of each key number, -1 until the key is first met. For keys A, B, A the sections
    // are A (entries 0 and 2) and B (entry 1), and the rows are: heading A, 0 first, 2 last,
    // heading B, 1 first and last.
    std::vector<int> sectionOfKey(size_t(history.keyCount()), -1);
    for (int i = 0; i < int(history.size()); ++i) {
        const HistoryIndex::Entry& item = history.entry(i);
        int& section = sectionOfKey[size_t(item.key)];
        if (section < 0) {
            section = int(m_sections.size());
            m_sections.push_back({ history.key(i), 0 });
            members.emplace_back();
        }
        members[size_t(section)].push_back(i);
        if (!item.heard)
            ++m_sections[size_t(section)].unheard;
    }
    m_entries.clear();
    // Gives back the memory of a longer earlier list before reserving one row per utterance plus
    // one heading per section.
    m_entries.shrink_to_fit();
    m_entries.reserve(size_t(history.size()) + m_sections.size());
    for (int g = 0; g < int(m_sections.size()); ++g) {
        m_entries.push_back({ g, -1, false, false });
        const std::vector<int>& rows = members[size_t(g)];
        for (size_t i = 0; i < rows.size(); ++i)
            m_entries.push_back({ g, rows[i], i == 0, i + 1 == rows.size() });
    }
    endResetModel();
}

std::optional<Utterance> HistoryListModel::utterance(int row) const
{
    return m_model.utterance(entry(row).item);
}

Utterance HistoryListModel::shown(int row) const
{
    // Reading the row back may queue a reload of the history in HistoryModel; the row then shows
    // only its time and heard mark from the index.
    if (std::optional<Utterance> u = utterance(row))
        return std::move(*u);
    const HistoryIndex::Entry& item = m_model.history().entry(entry(row).item);
    Utterance missing;
    missing.ts = item.ts;
    missing.heard = item.heard;
    return missing;
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString HistoryListModel::unheardText(int unheard)
{
    // For example 3 gives "3 new"; zero or fewer gives an empty string, which data leaves out of
    // the heading.
    return unheard > 0 ? QString::number(unheard) + QStringLiteral(" new") : QString();
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    // A row past the end, as from an index held over a reset, gets no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    // What screen readers and tests read; the delegate paints from the entries.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (isHeading(row)) {
            // A group without a label is headed by its agent id, which is
            // kept whole for the reply script and so may be of any length.
            const QString id = ShownText::clipped(section(row).id);
            const QString unheard = unheardText(section(row).unheard);
            return unheard.isEmpty() ? id : id + QStringLiteral(", ") + unheard;
        }
        return shown(row).text;
    }
    return {};
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings are enabled but cannot be selected, so selection only ever lands on an utterance.
    return isHeading(index.row()) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace history
