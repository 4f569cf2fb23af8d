#include "TellwickMeter/KeySet.h"

#include <cstring>
#include <unordered_set>

namespace meter {

namespace {

// Spreads every input bit over the whole word (a multiply-xorshift
// finaliser), so that ids differing in one character land far apart.
quint64 mix(quint64 value)
{
    value ^= value >> 31;
    value *= 0x7fb5d329728ea185ULL;
    value ^= value >> 27;
    value *= 0x81dadef4bc2dd44dULL;
    value ^= value >> 33;
    return value;
}

quint64 hashBytes(std::string_view bytes, quint64 seed)
{
    quint64 state = mix(seed ^ (quint64(bytes.size()) * 0x9e3779b97f4a7c15ULL));
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        state = mix(state ^ word) + 0x632be59bd9b4e019ULL;
    }
    quint64 tail = 0;
    if (i < bytes.size()) // an empty view may have no data pointer at all
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    return mix(state ^ tail ^ 0xd6e8feb86659fd93ULL);
}

} // namespace

quint64 KeySet::fingerprint(std::string_view messageId, std::string_view requestId)
{
    const quint64 key = hashBytes(requestId, hashBytes(messageId, 0x5bd1e9955bd1e995ULL));
    return key == 0 ? 1 : key;
}

bool KeySet::insert(quint64 key, quint32 owner)
{
    if ((m_size + 1) * 10 > m_slots.size() * 7)
        grow();
    for (std::size_t i = probeStart(key);; i = (i + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[i];
        if (slot.key == key)
            return false;
        if (slot.key == 0) {
            slot.key = key;
            slot.owner = owner;
            ++m_size;
            return true;
        }
    }
}

bool KeySet::contains(quint64 key) const
{
    if (m_slots.empty())
        return false;
    for (std::size_t i = probeStart(key);; i = (i + 1) & (m_slots.size() - 1)) {
        if (m_slots[i].key == key)
            return true;
        if (m_slots[i].key == 0)
            return false;
    }
}

void KeySet::eraseOwners(const std::vector<quint32>& owners)
{
    if (owners.empty() || m_size == 0)
        return;
    const std::unordered_set<quint32> gone(owners.begin(), owners.end());
    // Rare (a file truncated, replaced or deleted): building the table anew
    // is simpler than deleting from an open-addressed table in place.
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 0 : old.size(), Slot {});
    m_size = 0;
    for (const Slot& slot : old) {
        if (slot.key != 0 && !gone.count(slot.owner))
            insert(slot.key, slot.owner);
    }
}

void KeySet::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot {});
    m_size = 0;
    for (const Slot& slot : old) {
        if (slot.key != 0)
            insert(slot.key, slot.owner);
    }
}

} // namespace meter
