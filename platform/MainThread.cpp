#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace platform {

void postToMain(std::function<void()> function)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

QThreadPool& workerPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        // Commands spend their time waiting on children, not on the CPU.
        created->setMaxThreadCount(64);
        created->setExpiryTimeout(10000);
        return created;
    }();
    return *pool;
}

void startOnWorker(std::function<void()> task)
{
    workerPool().start(std::move(task));
}

} // namespace platform
