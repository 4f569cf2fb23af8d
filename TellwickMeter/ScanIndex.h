#pragma once

#include "TellwickMeter/LogScanner.h"
#include "TellwickMeter/SpendBook.h"

#include <QString>

namespace meter {

// What the meter has read, kept on disk (~/.cache/tellwick/meter-index)
// so that a restart reads only what was written since: for each log, how
// far it was read and what it added to each day and model, and the turns
// already counted. Lines are never kept.
//
// The index is a hint, never trusted: a file whose checksum does not match,
// of another version, made with other prices, another time zone or other
// agent folders is thrown away whole and everything is read again. Each
// log it names is checked before its sums are kept: the same file (device
// and inode), at least as long as what was read, with the same first bytes
// and the same bytes just before the offset; a log that fails is read again
// from its start.
class ScanIndex {
public:
    explicit ScanIndex(QString path);

    static QString defaultPath(const QString& homeDir);

    // Puts what the index holds into an empty book and scanner. False when
    // there was no usable index; the book and scanner are then untouched.
    bool load(SpendBook& book, LogScanner& scanner) const;

    // Writes the index whole (atomically). False when it could not.
    bool save(const SpendBook& book, const LogScanner& scanner) const;

    const QString& path() const { return m_path; }

private:
    QByteArray context(const SpendBook& book, const LogScanner& scanner) const;

    QString m_path;
};

} // namespace meter
