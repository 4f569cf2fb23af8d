#include "TellwickHistory/HistoryModel.h"

#include "TellwickHistory/HistoryStore.h"

#include <QFileInfo>

namespace history {

HistoryModel::HistoryModel(HistoryPaths paths, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
{
}

HistoryModel::Stamp HistoryModel::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { info.size(), info.lastModified() };
}

void HistoryModel::refresh()
{
    m_log = stampOf(m_paths.logPath());
    m_heard = stampOf(m_paths.heardPath());
    m_items = HistoryStore::load(m_paths);
    m_loaded = true;
    emit changed();
}

void HistoryModel::refreshIfChanged()
{
    if (m_loaded && stampOf(m_paths.logPath()) == m_log && stampOf(m_paths.heardPath()) == m_heard)
        return;
    refresh();
}

} // namespace history
