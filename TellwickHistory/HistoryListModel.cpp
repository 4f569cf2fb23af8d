#include "TellwickHistory/HistoryListModel.h"

#include "TellwickHistory/HistoryModel.h"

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
    beginResetModel();
    m_groups = AgentGroup::group(m_model.items());
    m_entries.clear();
    m_entries.reserve(size_t(m_model.items().size() + m_groups.size()));
    for (int g = 0; g < m_groups.size(); ++g) {
        m_entries.push_back({ g, -1, false });
        const int count = int(m_groups[g].items.size());
        for (int i = 0; i < count; ++i)
            m_entries.push_back({ g, i, i == count - 1 });
    }
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString HistoryListModel::unheardText(const AgentGroup& group)
{
    const int unheard = group.unheard();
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
            const QString unheard = unheardText(group(row));
            return unheard.isEmpty() ? group(row).id : group(row).id + QStringLiteral(", ") + unheard;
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
