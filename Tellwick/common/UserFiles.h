#pragma once

#include <QString>

#include <optional>

namespace tellwick {

// Every home-relative path and bundle resource the console touches, and the
// rules for reading and writing its marker files.
class UserFiles {
public:
    UserFiles(QString home, QString resources);

    QString markerFolder() const;      // ~/.tellwick
    QString onboardedMarker() const;   // ~/.tellwick/.onboarded
    QString lastVersionMarker() const; // ~/.tellwick/.lastversion
    QString notifiedMarker() const;    // ~/.tellwick/.update-notified
    QString installRecord() const;     // ~/.tellwick/INSTALLED.json
    QString skillFile() const;         // ~/.claude/skills/tellwick/SKILL.md
    QString historyFolder() const;     // ~/.config/quillet/history
    QString downloadsFolder() const;   // ~/Downloads

    // A path inside the resources folder; empty when there is no such folder.
    QString resource(const QString& relative) const;
    bool hasResources() const { return !m_resources.isEmpty(); }

    // Writes the text as UTF-8, whole and atomically, with no line end added,
    // creating ~/.tellwick (private to the user) first. On failure the old
    // marker stays, false says so and the first failure is said on standard
    // error.
    bool writeMarker(const QString& path, const QString& text) const;

    // The marker's text; absent when it is missing, not a small regular file,
    // or not valid UTF-8.
    static std::optional<QString> readMarker(const QString& path);

    // A marker holds a short text; anything larger is not one of ours.
    static constexpr qint64 kMarkerLimit = 64 * 1024;

private:
    QString inHome(const QString& relative) const;

    QString m_home;
    QString m_resources;
};

} // namespace tellwick
