#include "platform/ChildProcess.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attr);
        posix_spawn_file_actions_init(&m_actions);
    }
    ~SpawnAttributes()
    {
        posix_spawnattr_destroy(&m_attr);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // Its own process group, so a time-out can stop the child's children too;
    // default signal handling and an empty mask whatever this process changed.
    void prepare(int pipeRead, int pipeWrite)
    {
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2 })
            sigaddset(&defaults, signal);
        sigset_t empty;
        sigemptyset(&empty);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        posix_spawnattr_setsigmask(&m_attr, &empty);
        posix_spawnattr_setpgroup(&m_attr, 0);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

        posix_spawn_file_actions_adddup2(&m_actions, pipeWrite, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&m_actions, pipeWrite, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&m_actions, pipeRead);
        posix_spawn_file_actions_addclose(&m_actions, pipeWrite);
    }

    const posix_spawnattr_t* attr() const { return &m_attr; }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }

private:
    posix_spawnattr_t m_attr;
    posix_spawn_file_actions_t m_actions;
};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1000 * 1000));
}

void killGroup(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

int exitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the child has exited or the deadline has passed. A pidfd lets
// poll() wake the moment it exits; without one, short sleeps do.
void awaitExit(pid_t pid, Clock::time_point deadline)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return;
    struct pollfd watch { pidfd, POLLIN, 0 };
    while (::poll(&watch, 1, millisecondsUntil(deadline)) < 0 && errno == EINTR) { }
    ::close(pidfd);
}

// Waits for the child until the deadline; kills its group when time runs out.
int reap(pid_t pid, Clock::time_point deadline, bool& timedOut)
{
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return exitCodeOf(status);
    awaitExit(pid, deadline);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return exitCodeOf(status);
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            timedOut = true;
            killGroup(pid);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            return -1;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

} // namespace

RunResult runToCompletion(const QString& program, const QStringList& arguments, const RunLimits& limits)
{
    RunResult result;
    if (program.isEmpty())
        return result;

    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : encoded)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    SpawnAttributes spawn;
    spawn.prepare(fds[0], fds[1]);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, argv[0], spawn.actions(), spawn.attr(), argv.data(), environ);
    ::close(fds[1]);
    if (spawnError != 0) {
        ::close(fds[0]);
        return result;
    }
    result.started = true;

    const Clock::time_point deadline = Clock::now() + limits.timeout;
    char chunk[65536];
    for (;;) {
        struct pollfd watch { fds[0], POLLIN, 0 };
        // A child that never stops writing must still meet its deadline.
        const int ready = Clock::now() >= deadline ? 0 : ::poll(&watch, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            // Time is up (or poll failed): stop the child and keep what it printed.
            result.timedOut = ready == 0;
            killGroup(pid);
            break;
        }
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        const qsizetype room = limits.maxOutput - result.output.size();
        if (room > 0)
            result.output.append(chunk, std::min<qsizetype>(room, got));
        if (got > room)
            result.truncated = true;
    }
    ::close(fds[0]);

    bool reapTimedOut = false;
    result.exitCode = reap(pid, result.timedOut ? Clock::now() : deadline, reapTimedOut);
    result.timedOut = result.timedOut || reapTimedOut;
    if (result.timedOut)
        result.exitCode = -1;
    return result;
}

std::optional<qint64> startDetached(const QString& program, const QStringList& arguments, ChildStreams streams,
                                    const std::optional<QProcessEnvironment>& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (environment)
        process.setProcessEnvironment(*environment);
    if (streams == ChildStreams::Null) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return std::nullopt;
    return pid;
}

} // namespace platform
