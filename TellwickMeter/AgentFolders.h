#pragma once

#include <QString>

#include <vector>

namespace meter {

// One agent configuration folder: its projects/ holds the usage logs, and
// it stands for one account in the snapshot.
struct AgentFolder {
    QString path; // absolute, without a trailing slash
    QString label;
};

// The folders to read: those listed in configDirs (CLAUDE_CONFIG_DIR's
// value: one or more paths separated by commas, "~" standing for the home
// folder) when it names any, else ~/.claude and ~/.config/claude. The same
// folder named twice is read once. Labels come from
// ~/.config/tellwick/accounts.json when it names the folder, else from the
// folder's own name.
std::vector<AgentFolder> agentFolders(const QString& homeDir, const QString& configDirs);

// accounts.json is an object from folder path (absolute or starting with
// "~/") to label text, say {"~/.claude": "Work"}. Entries that are not text
// are left out; a file that is not such an object gives no labels and a
// note on standard error.
std::vector<std::pair<QString, QString>> readAccountLabels(const QString& homeDir);

} // namespace meter
