#include "TellwickMeter/SnapshotStore.h"

namespace meter {

void SnapshotStore::publish(QByteArray json)
{
    auto next = std::make_shared<const QByteArray>(std::move(json));
    std::lock_guard lock(m_mutex);
    m_latest.swap(next);
    // The old document is released outside the lock, by whoever held it last.
}

std::shared_ptr<const QByteArray> SnapshotStore::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

} // namespace meter
