/*
 * Holds the index of the history file and reads it again. refresh stamps both files, rebuilds the
 * index and emits changed; refreshIfChanged reloads only when a stamp differs or nothing was
 * loaded yet; utterance queues one refresh when a line no longer reads back.
 */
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
    // A missing file stamps as size -1 with a null time, so a file appearing or vanishing counts
    // as a change.
    if (!info.exists())
        return {};
    return { info.size(), info.lastModified() };
}

void HistoryModel::refresh()
{
    // Stamped before indexing, so a write made while the file is read leaves a different stamp and
    // the next check reloads.
    m_log = stampOf(m_paths.logPath());
    m_heard = stampOf(m_paths.heardPath());
    m_history = HistoryStore::index(m_paths);
    m_loaded = true;
    m_reloading = false;
    emit changed();
}

std::optional<Utterance> HistoryModel::utterance(qsizetype i)
{
    std::optional<Utterance> u = m_history.utterance(i);
    if (!u && !m_reloading) {
        // Asked for while a row is measured or painted: the list is rebuilt
        // later, not under the view's feet.
        m_reloading = true;
        QMetaObject::invokeMethod(this, &HistoryModel::refresh, Qt::QueuedConnection);
    }
    return u;
}

void HistoryModel::refreshIfChanged()
{
    if (m_loaded && stampOf(m_paths.logPath()) == m_log && stampOf(m_paths.heardPath()) == m_heard)
        return;
    refresh();
}

} // namespace history
