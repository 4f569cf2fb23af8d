#pragma once

#include <QString>

namespace tellwick::UpdateTexts {

inline const QString checking = QStringLiteral("Checking…");
inline const QString available = QStringLiteral("An update is available. Open Preferences to install it.");
inline const QString unreachable = QStringLiteral("Could not reach the update server.");
inline const QString checkUnavailable = QStringLiteral("Update check unavailable in this build.");
inline const QString downloading = QStringLiteral("Downloading and verifying…");
inline const QString verified = QStringLiteral("Verified. Opening the installer to finish.");
inline const QString notVerified = QStringLiteral("The download could not be verified and was discarded. Nothing was changed.");
inline const QString downloadUnavailable = QStringLiteral("Update download is unavailable in this build.");

// Where the desktop has no package installer, the verified package is left
// for the user to install with the command given.
inline QString installByHand(const QString& command)
{
    return QStringLiteral("Verified. To install it, run: ") + command;
}

inline QString latest(const QString& version)
{
    return QStringLiteral("You are on the latest version (") + version + QStringLiteral(").");
}

// The message of the once-per-version notice.
inline QString noticeMessage(const QString& version)
{
    QString message = QStringLiteral("Tellwick");
    if (!version.isEmpty())
        message += QLatin1Char(' ') + version;
    return message + QStringLiteral(" is available. Open Tellwick to install it.");
}

inline const QString noticeTitle = QStringLiteral("Tellwick");
inline const QString noticeSubtitle = QStringLiteral("Update ready");

} // namespace tellwick::UpdateTexts
