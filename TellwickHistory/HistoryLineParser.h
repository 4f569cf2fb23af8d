#pragma once

#include "TellwickHistory/Utterance.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>

namespace history {

// Reads one line of the history file: a strict RFC 8259 JSON object, of
// which only the utterance's keys are kept. Anything that is not such an
// object, or has no string "id", is refused. Written for speed: a long
// history is a hundred thousand lines, so strings are decoded straight from
// UTF-8, skipped values are only checked, and the texts that repeat from
// line to line (agent, label, session, task) are shared.
class HistoryLineParser {
public:
    // The values a parse decodes. The others are still checked, so a line is
    // refused or kept alike whatever is asked for, but they are left empty:
    // an index of a long history needs neither the texts nor the clips, and
    // decoding them is most of a parse's cost.
    enum Part : unsigned {
        Id = 1u << 0,
        AgentId = 1u << 1,
        Label = 1u << 2,
        WorkingOn = 1u << 3,
        Session = 1u << 4,
        Text = 1u << 5,
        Clips = 1u << 6,
        Everything = (1u << 7) - 1,
    };

    // False when the line is to be skipped; `heard` is left to the caller.
    // The time is always decoded.
    bool parse(QByteArrayView line, Utterance& out, unsigned parts = Everything);

    // Strict UTF-8: no overlong forms, surrogates or code points past
    // U+10FFFF. A history or heard file is refused whole when it is not.
    static bool isUtf8(QByteArrayView bytes);

    // Hands each string element of a JSON array to `each`, in order, and
    // checks the rest; false when the text is not one such array, possibly
    // after some strings were handed over.
    bool arrayStrings(QByteArrayView json, const std::function<void(const QString&)>& each);

    static constexpr int kMaxDepth = 1024;

private:
    // What becomes of the value of one of the utterance's keys.
    struct Field {
        enum Kind { Id, Time, Text, SharedText, Clips };
        QLatin1StringView name;
        Kind kind;
        QString Utterance::*text; // for Id, Text and SharedText
        unsigned part;
    };
    static const Field* fieldNamed(const QString& name);
    static const Field* fieldNamed(QByteArrayView utf8);

    bool object(Utterance& out);
    bool member(const Field* field, Utterance& out, bool& haveId);
    bool clips(QStringList& out);
    // The elements of an array or the members of an object, after the opening bracket.
    template <typename Element>
    bool list(char close, Element element);
    bool memberName(QString* name);
    // An object's member name, and which of the utterance's keys it is.
    bool memberField(const Field*& field);
    bool skipValue(int depth);
    bool string(QString* out);
    bool number(double* out);
    bool literal(const char* word);
    void spaces();
    const QString& shared(const QString& text);

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    unsigned m_parts = Everything;
    QHash<QString, QString> m_shared;
};

} // namespace history
