/*
 * Reads a number from text or the environment, with the C locale's rules whatever locale the
 * program runs in, and falls back to a default on anything else.
 */
#include "glow/EnvDouble.h"

#include <QtGlobal>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace glow {

namespace {

locale_t cLocale()
{
    // Made once and kept for the program's life, so every parse reads '.' as the decimal point.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool startsWithSpaceOrNul(char first)
{
    switch (first) {
    case '\0': case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        return true;
    default:
        return false;
    }
}

} // namespace

double parseTunable(const QByteArray& text, double fallback)
{
    // strtod would skip leading white space on its own; refusing it here makes " 5" fall back.
    if (text.isEmpty() || startsWithSpaceOrNul(text.front()))
        return fallback;
    // constData() is NUL-terminated; an embedded NUL ends the parse early and
    // so counts as a trailing character.
    const char* begin = text.constData();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    // No characters read, or any left over, means fallback: "1.5x" stops at 'x', one short of the
    // size.
    if (end == begin || end != begin + text.size())
        return fallback;
    return value;
}

double envDouble(const char* name, double fallback)
{
    if (!qEnvironmentVariableIsSet(name))
        return fallback;
    return parseTunable(qgetenv(name), fallback);
}

} // namespace glow
