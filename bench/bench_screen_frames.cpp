// Records what a rectangle of the X display shows, frame by frame, as the
// server has it: the rectangle is read over and over, much faster than any
// program draws, and every picture that differs from the one before is kept
// with the moment it was first seen. For comparing animations of two builds
// by their frames and their timing (bench/spend_look.py).
//
//   bench_screen_frames X Y WIDTH HEIGHT SECONDS FOLDER
//
// FOLDER receives frame-NNN.png and frames.txt, one line per frame: its
// number and the milliseconds since the recording began.

#include "ScreenProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = args.size() == 7;
    std::vector<int> numbers;
    for (int i = 1; ok && i <= 5; ++i) {
        numbers.push_back(args[i].toInt(&ok));
        ok = ok && numbers.back() >= 0;
    }
    if (!ok || numbers[2] == 0 || numbers[3] == 0) {
        std::fprintf(stderr, "usage: bench_screen_frames X Y WIDTH HEIGHT SECONDS FOLDER\n");
        return 2;
    }
    const QRect area(numbers[0], numbers[1], numbers[2], numbers[3]);
    ScreenProbe screen;
    if (!screen.connected()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    QDir folder(args[6]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(args[6]));
        return 1;
    }

    struct Frame {
        double ms;
        QImage image;
    };
    std::vector<Frame> frames;
    QElapsedTimer clock;
    clock.start();
    // Kept in memory while recording: writing files would slow the reading.
    while (clock.elapsed() < qint64(numbers[4]) * 1000) {
        QImage image = screen.grab(area);
        if (image.isNull()) {
            std::fprintf(stderr, "the rectangle cannot be read\n");
            return 1;
        }
        if (frames.empty() || image != frames.back().image)
            frames.push_back({ double(clock.nsecsElapsed()) / 1e6, std::move(image) });
    }

    QFile list(folder.filePath(QStringLiteral("frames.txt")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&list);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].image.save(folder.filePath(QString::asprintf("frame-%03zu.png", i)));
        out << i << ' ' << QString::number(frames[i].ms, 'f', 2) << '\n';
    }
    std::printf("%zu frames\n", frames.size());
    return 0;
}
