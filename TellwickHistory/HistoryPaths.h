#pragma once

#include <QString>
#include <QStringList>

namespace history {

// Where the voice stack keeps the history and the reply script. Worked out
// afresh at every use; joined by plain concatenation.
class HistoryPaths {
public:
    // The program's arguments (the first after the program's path may name
    // the history folder).
    explicit HistoryPaths(QStringList arguments = {});

    // $XDG_CONFIG_HOME when set and not empty, else ~/.config.
    static QString configDir();
    // The first argument when given and not empty, else configDir() + "/quillet/history".
    QString historyDir() const;
    QString logPath() const { return historyDir() + QStringLiteral("/history.jsonl"); }
    QString heardPath() const { return historyDir() + QStringLiteral("/heard.json"); }
    static QString home();
    static QString replyScript() { return home() + QStringLiteral("/.quillet-tts/tellwick_reply.sh"); }

private:
    QStringList m_arguments;
};

} // namespace history
