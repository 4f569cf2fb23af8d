#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tellwick {

// Small readers of the free-form text that the voice stack's tool and the
// update script print, shared by the parts of the console that read them.

// Spaces and tabs trimmed at both ends, nothing else.
QString trimSpacesAndTabs(QStringView text);

// The text between the two double quotes that follow the first quoted key and
// the colon after it, unchanged; absent when any of those is missing.
std::optional<QString> extractQuotedValue(const QString& text, const QString& key);

} // namespace tellwick
