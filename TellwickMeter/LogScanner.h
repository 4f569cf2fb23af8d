#pragma once

#include "TellwickMeter/AgentFolders.h"
#include "TellwickMeter/SpendBook.h"

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace meter {

// Finds the usage logs (every *.jsonl below projects/ of each agent folder)
// and feeds the lines added since the last look into the book. Only whole
// lines count: a line still being written waits for its line feed. A file
// that shrank or was replaced is taken out of the book and read again from
// its start; a file that is gone is taken out. Links that lead out of the
// projects folder, FIFOs, devices and unreadable files are passed over, and
// a line longer than maxLineBytes is skipped without ever being held whole.
// Not thread-safe: the thread that owns the book owns the scanner.
class LogScanner {
public:
    static constexpr qint64 kDefaultMaxLineBytes = 8 << 20;

    LogScanner(SpendBook& book, std::vector<AgentFolder> folders, qint64 maxLineBytes = kDefaultMaxLineBytes);

    // Walks every folder, reads what is new in each file, drops files that
    // are gone. Returns true when the book changed.
    bool scanAll();

    // Looks at one file again (after a change was reported for it). A path
    // outside the known projects folders is ignored.
    bool refreshPath(const QString& path);

    // Every folder that was walked last time, and the agent folders
    // themselves, for a watcher to follow.
    QStringList foldersToWatch() const;

    struct Stats {
        qint64 bytesRead = 0;
        qint64 linesCounted = 0;
        qint64 linesMalformed = 0;
        qint64 linesTooLong = 0;
        qint64 filesDropped = 0;
        qint64 largestLineHeld = 0; // the most bytes of one line kept at once
    };
    const Stats& stats() const { return m_stats; }

    // The file states, for the index on disk.
    struct FileState {
        SpendBook::FileId id = 0;
        int account = -1;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 offset = 0; // just past the last line feed read
        bool skipping = false; // inside a line too long to keep
        quint64 headHash = 0; // of the first bytes, to notice a rewrite in place
        qint64 headLength = 0;
        // Set for a state taken from the index: the bytes just before the
        // offset, checked once at the next look.
        bool checkTail = false;
        quint64 tailHash = 0;
    };
    const std::unordered_map<std::string, FileState>& files() const { return m_files; }
    // Takes a file state from the index as if it had been read up to its
    // offset; the next look checks it before trusting it.
    void restoreFile(const std::string& path, FileState state, quint64 tailHash);
    // A fingerprint of the bytes just before the offset (0 when none).
    static quint64 tailHash(const std::string& path, qint64 offset);
    int accountFor(int folder);
    int accountOf(int folder) const { return m_accounts[std::size_t(folder)]; }
    const std::vector<AgentFolder>& folders() const { return m_folders; }

private:
    struct Walk;
    void walkFolder(int folder, Walk& walk);
    void walkDirectory(const std::string& dir, const std::string& root, int folder, int depth, Walk& walk);
    bool refreshFile(const std::string& path, int folder);
    bool readNew(int fd, FileState& state, qint64 size);
    bool forget(const std::string& path);
    int folderOf(const std::string& path) const;

    SpendBook& m_book;
    std::vector<AgentFolder> m_folders;
    std::vector<std::string> m_roots; // each folder's projects/, resolved
    std::vector<int> m_accounts; // book account per folder, -1 before its first look
    qint64 m_maxLineBytes;
    std::unordered_map<std::string, FileState> m_files;
    QStringList m_watched;
    std::string m_carry; // the unfinished line of the current read
    std::vector<char> m_buffer;
    Stats m_stats;
};

} // namespace meter
