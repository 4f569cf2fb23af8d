#pragma once

#include "TellwickHistory/Utterance.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace history {

// Reads one line of the history file: a strict RFC 8259 JSON object, of
// which only the utterance's keys are kept. Anything that is not such an
// object, or has no string "id", is refused. Written for speed: a long
// history is a hundred thousand lines, so strings are decoded straight from
// UTF-8, skipped values are only checked, and the texts that repeat from
// line to line (agent, label, session, task) are shared.
class HistoryLineParser {
public:
    // False when the line is to be skipped; `heard` is left to the caller.
    bool parse(QByteArrayView line, Utterance& out);

    static constexpr int kMaxDepth = 1024;

private:
    bool object(Utterance& out);
    bool skipValue(int depth);
    bool string(QString* out);
    bool number(double* out);
    bool literal(const char* word);
    void spaces();
    const QString& shared(const QString& text);

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    QHash<QString, QString> m_shared;
};

} // namespace history
