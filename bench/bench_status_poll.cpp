// The cost of one status poll end to end (locate the tool, spawn it, read its
// output, parse, hand back and publish on the main thread) against a bare
// posix_spawn, read and wait of the same tool. Runs alternate between the two
// so that drift of the machine hits both alike.

#include "BenchStats.h"
#include "Tellwick/core/AppModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

double bareSpawnMs(const QString& tool)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray path = QFile::encodeName(tool);
    char status[] = "status";
    char* argv[] = { const_cast<char*>(path.constData()), status, nullptr };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[65536];
    while (read(fds[0], buffer, sizeof buffer) > 0) { }
    close(fds[0]);
    int code = 0;
    waitpid(pid, &code, 0);
    return double(clock.nsecsElapsed()) / 1e6;
}

double modelPollMs(tellwick::AppModel& model)
{
    QElapsedTimer clock;
    QEventLoop loop;
    const auto connection = QObject::connect(&model, &tellwick::AppModel::changed, [&](tellwick::AppModel::Field field) {
        if (field == tellwick::AppModel::Field::Hushed)
            loop.quit();
    });
    clock.start();
    model.refreshStatus();
    loop.exec();
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
}

void compare(const char* title, tellwick::AppModel& model, const QString& tool, int runs)
{
    for (int i = 0; i < 3; ++i) {
        modelPollMs(model);
        bareSpawnMs(tool);
    }
    std::vector<double> polls, bare;
    for (int i = 0; i < runs; ++i) {
        polls.push_back(modelPollMs(model));
        bare.push_back(bareSpawnMs(tool));
    }
    const BenchStats p = BenchStats::of(polls);
    const BenchStats b = BenchStats::of(bare);
    std::printf("%s\n  status poll: %s\n  bare spawn:  %s\n  ratio of medians: %.3f (goal: within 1.5)\n", title,
                qPrintable(p.describe("ms")), qPrintable(b.describe("ms")), p.median / b.median);
}

tellwick::AppContext contextFor(const QString& home, const QString& resources)
{
    tellwick::AppContext context;
    context.home = home;
    context.resources = resources;
    context.version = "1.0.0";
    context.tokensUrl = "http://127.0.0.1:9/";
    context.now = [] { return QDateTime::currentDateTime(); };
    context.playClick = [] {};
    return context;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir home;

    // The simulated voice stack's own tool (python), reading a live floor.
    qputenv("TELLWICK_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/.quillet-tts/sim");
    QFile state(home.path() + "/.quillet-tts/sim/state.json");
    state.open(QIODevice::WriteOnly);
    state.write(QByteArray(R"({"heartbeat": )") + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400)
                + R"(, "holder": "api-refactor", "present": ["api-refactor", "docs-writer"]})");
    state.close();
    tellwick::AppModel simulated(contextFor(home.path(), TELLWICK_SHARE));
    compare("simulated tool (python):", simulated, QString(TELLWICK_SHARE) + "/skill/bin/tellwick", runs);

    // A minimal tool, so the overhead of the poll itself shows.
    const QString fast = home.path() + "/fast/skill/bin/tellwick";
    QDir().mkpath(QFileInfo(fast).absolutePath());
    QFile script(fast);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho 'floor: holder: Ada'\necho 'present: Ada, Bob'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    tellwick::AppModel minimal(contextFor(home.path(), home.path() + "/fast"));
    compare("minimal shell tool:", minimal, fast, runs);
    return 0;
}
