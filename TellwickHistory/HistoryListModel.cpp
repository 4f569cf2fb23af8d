#include "TellwickHistory/HistoryListModel.h"

#include "TellwickHistory/HistoryModel.h"
#include "TellwickHistory/ShownText.h"

#include <QHash>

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
    // history: a long history is not copied once more.
    beginResetModel();
    const QList<Utterance>& items = m_model.items();
    m_sections.clear();
    std::vector<std::vector<int>> members;
    QHash<QString, int> index;
    for (int i = 0; i < int(items.size()); ++i) {
        const Utterance& u = items[i];
        const QString& key = u.label.isEmpty() ? u.agentId : u.label;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, int(m_sections.size()));
            m_sections.push_back({ key, 0 });
            members.emplace_back();
        }
        members[size_t(*found)].push_back(i);
        if (!u.heard)
            ++m_sections[size_t(*found)].unheard;
    }
    m_entries.clear();
    m_entries.reserve(size_t(items.size()) + m_sections.size());
    for (int g = 0; g < int(m_sections.size()); ++g) {
        m_entries.push_back({ g, -1, false, false });
        const std::vector<int>& rows = members[size_t(g)];
        for (size_t i = 0; i < rows.size(); ++i)
            m_entries.push_back({ g, rows[i], i == 0, i + 1 == rows.size() });
    }
    endResetModel();
}

const Utterance& HistoryListModel::utterance(int row) const
{
    return m_model.items()[entry(row).item];
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString HistoryListModel::unheardText(int unheard)
{
    return unheard > 0 ? QString::number(unheard) + QStringLiteral(" new") : QString();
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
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
        return utterance(row).text;
    }
    return {};
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return isHeading(index.row()) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace history
