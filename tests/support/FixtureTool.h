#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testing {

// The voice stack's tool as a test scripts it: each verb answers with a set
// text, optionally after a delay, and every call is logged.
class FixtureTool {
public:
    // Installs the tool as <folder>/tellwick.
    explicit FixtureTool(QString folder);

    QString path() const { return m_folder + QStringLiteral("/tellwick"); }

    void answer(const QString& verb, const QByteArray& standardOutput) const;
    void answerOnStderr(const QString& verb, const QByteArray& standardError) const;
    void delay(const QString& verb, double seconds) const;

    // One entry per call: the arguments joined by spaces.
    QStringList calls() const;

private:
    void put(const QString& name, const QByteArray& content) const;

    QString m_folder;
};

} // namespace testing
