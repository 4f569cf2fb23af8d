// The spend meter's JSON document, decoded and then formatted as the screens do.
#include "Tellwick/spend/SpendFmt.h"
#include "platform/SpendSnapshot.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto snapshot = tellwick::SpendSnapshot::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!snapshot)
        return 0;
    namespace SpendFmt = tellwick::SpendFmt;
    SpendFmt::money(snapshot->total);
    SpendFmt::dollars(snapshot->month);
    SpendFmt::cents(snapshot->month);
    SpendFmt::money(snapshot->today);
    SpendFmt::rate(snapshot->live.ratePerMin);
    SpendFmt::count(snapshot->turns);
    for (auto it = snapshot->byModel.begin(); it != snapshot->byModel.end(); ++it) {
        SpendFmt::modelName(it.key());
        SpendFmt::money(it.value().cost);
    }
    if (snapshot->byAccount) {
        for (const auto& account : *snapshot->byAccount)
            SpendFmt::money(account.cost);
    }
    return 0;
}
