#pragma once

#include <QPointer>

#include <functional>

class QThreadPool;

namespace platform {

// Runs the function on the main thread, later, from any thread.
void postToMain(std::function<void()> function);

// The pool for blocking work (child processes, file checks). It grows as
// needed, so a long command never holds up a short one behind it.
QThreadPool& workerPool();

// Runs work() on the worker pool, then apply(owner, result) on the main
// thread, unless the owner was destroyed in the meantime.
template <typename Owner, typename Work, typename Apply>
void runInBackground(Owner* owner, Work work, Apply apply);

void startOnWorker(std::function<void()> task);

template <typename Owner, typename Work, typename Apply>
void runInBackground(Owner* owner, Work work, Apply apply)
{
    QPointer<Owner> weak(owner);
    startOnWorker([weak, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = work();
        postToMain([weak, apply = std::move(apply), result = std::move(result)]() mutable {
            if (Owner* alive = weak.data())
                apply(*alive, std::move(result));
        });
    });
}

} // namespace platform
