#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>

namespace meter {

// The latest snapshot, encoded, handed from the thread that builds it to
// the thread that serves it. A reader always gets one whole document: the
// writer builds a new one and swaps the pointer.
class SnapshotStore {
public:
    void publish(QByteArray json);
    std::shared_ptr<const QByteArray> latest() const;

private:
    // A standard mutex, not a QMutex: ThreadSanitizer sees this one.
    mutable std::mutex m_mutex;
    std::shared_ptr<const QByteArray> m_latest;
};

} // namespace meter
