#pragma once

#include <QtGlobal>

#include <string_view>
#include <vector>

namespace meter {

// The turns already counted, kept as 64-bit fingerprints of their message
// and request ids (8 bytes each plus the file that counted them, instead of
// the ids themselves), in one open-addressed table. With 64 bits, two
// different turns share a fingerprint about once in 10^12 pairs: for the
// millions of turns of a heavy user, a one-in-a-million chance of missing
// one turn, which is far below the noise of the logs themselves.
class KeySet {
public:
    static quint64 fingerprint(std::string_view messageId, std::string_view requestId);

    // Adds the key for the owner; false when it was there already.
    bool insert(quint64 key, quint32 owner);
    bool contains(quint64 key) const;
    // Forgets every key the owners added, in one pass over the table.
    void eraseOwners(const std::vector<quint32>& owners);

    std::size_t size() const { return m_size; }

    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.key != 0)
                visit(slot.key, slot.owner);
        }
    }

private:
    struct Slot {
        quint64 key = 0; // 0 marks a free slot; no fingerprint is 0
        quint32 owner = 0;
    };

    void grow();
    std::size_t probeStart(quint64 key) const { return std::size_t(key) & (m_slots.size() - 1); }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

} // namespace meter
