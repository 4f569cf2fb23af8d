#pragma once

#include "TellwickHistory/Utterance.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class RegularFile;
}

namespace history {

// The history as the viewer holds it: for each utterance only where its line
// lies and what ordering and grouping need, some thirty bytes, where the
// parsed texts took a kilobyte. The rest of an utterance is read back from
// the file when its row is measured, drawn or acted on, and the last few read
// are kept.
//
// The file is kept open and never mapped. A history that the voice stack
// renames, replaces or deletes meanwhile still reads as it was loaded, until
// the next load; appended lines change nothing. A file cut short or rewritten
// in place cannot fault the viewer: a read past its end simply comes back
// short. Each line is read back whole and compared with a hash taken when it
// was loaded, so a line that is no longer there reads as absent, never as
// some other utterance (whose id a reply would then carry).
class HistoryIndex {
public:
    struct Entry {
        qint64 offset = 0; // where the line starts
        double ts = 0;
        qint32 length = 0; // of the line, without its line feed
        quint32 check = 0; // checksum() of the line
        qint32 key = 0;    // the group key, an index of keys
        bool heard = false;
    };

    // An empty history.
    HistoryIndex();
    // Lines of an open file.
    HistoryIndex(platform::RegularFile file, std::vector<Entry> entries, std::vector<QString> keys);
    // Lines of bytes held in memory.
    HistoryIndex(QByteArray bytes, std::vector<Entry> entries, std::vector<QString> keys);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const Entry& entry(qsizetype i) const { return m_entries[size_t(i)]; }
    // An utterance's group: its label, clipped as shown, or its agent id
    // when the label is empty. Each distinct key is held once.
    const QString& key(qsizetype i) const { return m_keys[size_t(entry(i).key)]; }
    qsizetype keyCount() const { return qsizetype(m_keys.size()); }

    // The whole utterance, its shown texts clipped; absent when the file no
    // longer holds its line as it was loaded. Kept for the next few asks.
    std::optional<Utterance> utterance(qsizetype i) const;
    // The same, read afresh and not kept.
    std::optional<Utterance> read(qsizetype i) const;

    // A hash of a line's bytes: cheap enough for a history of gigabytes, and
    // any change to a line changes it but for a chance of one in four billion.
    static quint32 checksum(QByteArrayView line);

    // How many utterances read back are kept: more than a window shows.
    static constexpr size_t kKept = 256;

private:
    bool readLine(const Entry& entry, QByteArray& line) const;

    struct Kept {
        qsizetype index = -1;
        Utterance utterance;
    };

    std::shared_ptr<const platform::RegularFile> m_file;
    QByteArray m_bytes;
    std::vector<Entry> m_entries;
    std::vector<QString> m_keys;
    mutable std::vector<Kept> m_kept;
};

} // namespace history
