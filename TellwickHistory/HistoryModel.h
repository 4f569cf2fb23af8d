#pragma once

#include "TellwickHistory/HistoryPaths.h"
#include "TellwickHistory/Utterance.h"

#include <QDateTime>
#include <QList>
#include <QObject>

namespace history {

// The viewer's one observable: the utterances of the history, newest first.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    explicit HistoryModel(HistoryPaths paths, QObject* parent = nullptr);

    const QList<Utterance>& items() const { return m_items; }
    const HistoryPaths& paths() const { return m_paths; }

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
    QList<Utterance> m_items;
    Stamp m_log;
    Stamp m_heard;
    bool m_loaded = false;
};

} // namespace history
