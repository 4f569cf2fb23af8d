#include "TellwickHistory/AgentGroup.h"

#include <QHash>

namespace history {

int AgentGroup::unheard() const
{
    return int(std::count_if(items.begin(), items.end(), [](const Utterance& u) { return !u.heard; }));
}

QList<AgentGroup> AgentGroup::group(const QList<Utterance>& items)
{
    QList<AgentGroup> groups;
    QHash<QString, qsizetype> index;
    for (const Utterance& u : items) {
        const QString& key = u.label.isEmpty() ? u.agentId : u.label;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            found = index.insert(key, groups.size());
            groups.append(AgentGroup { key, {} });
        }
        groups[*found].items.append(u);
    }
    return groups;
}

} // namespace history
