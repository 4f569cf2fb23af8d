#pragma once

#include "TellwickHistory/HistoryIndex.h"
#include "TellwickHistory/HistoryPaths.h"
#include "TellwickHistory/Utterance.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace history {

// The viewer's one observable: the utterances of the history, newest first.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    explicit HistoryModel(HistoryPaths paths, QObject* parent = nullptr);

    // The utterances, newest first, as an index into the history file.
    const HistoryIndex& history() const { return m_history; }
    const HistoryPaths& paths() const { return m_paths; }

    // The utterance at i of history(), read back from the file. Absent when
    // the file no longer holds it as it was loaded (cut short or rewritten
    // in place by the voice stack): then the history is read again as soon
    // as the event loop runs, as if Refresh had been pressed, since what is
    // shown no longer matches the file.
    std::optional<Utterance> utterance(qsizetype i);

    // Reads the files again.
    void refresh();
    // Reads them again only when either changed since the last read (size
    // or modification time): what a second look at start-up costs nothing.
    void refreshIfChanged();

signals:
    void changed();

private:
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    HistoryPaths m_paths;
    HistoryIndex m_history;
    Stamp m_log;
    Stamp m_heard;
    bool m_loaded = false;
    bool m_reloading = false;
};

} // namespace history
