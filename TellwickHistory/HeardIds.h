#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace history {

// The ids of the heard file, as a set that only answers whether an id is in
// it. A long history has an id heard for nearly every utterance, and a set of
// the ids as texts took a dozen megabytes while the history loaded, and the
// JSON document they were read from as much again; this holds a 64-bit hash
// of each id, keyed afresh for every run of the program, read from the file
// as a stream. Two different ids share a hash by chance alone, about once in
// 10^10 loads of a hundred thousand heard ids, and the price of it would be
// one utterance shown as heard.
class HeardIds {
public:
    HeardIds() = default;
    HeardIds(std::initializer_list<QString> ids);

    // The string elements of a JSON array; nothing (an empty set) when the
    // text is not valid UTF-8, not valid JSON or not an array. Elements of
    // other types, and strings nested deeper, are ignored.
    static HeardIds parse(QByteArrayView json);

    bool contains(QStringView id) const;
    bool contains(const QString& id) const { return contains(QStringView(id)); }
    bool isEmpty() const { return m_hashes.empty(); }
    qsizetype size() const { return qsizetype(m_hashes.size()); }

private:
    static size_t hashOf(QStringView id);
    void finish();

    std::vector<size_t> m_hashes; // sorted, without repeats
};

} // namespace history
