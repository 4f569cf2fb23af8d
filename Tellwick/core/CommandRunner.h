#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tellwick {

class UserFiles;

// The tool to run when neither the install record nor the resources name one:
// it looks `tellwick` up on the search path.
inline const QString kEnvTool = QStringLiteral("/usr/bin/env");

// Chooses the voice stack's command-line tool: the install record's `cli` when
// it names an executable file and the record is the user's own (owned by the
// user, writable by nobody else), else the tool in the resources, else kEnvTool.
// Reads one small file; fine on the main thread.
QString locateCli(const UserFiles& files);

// The `cli` path of an install record, when the document is a JSON object
// whose `cli` is a string.
std::optional<QString> installRecordCli(const QByteArray& document);

// Runs a program to completion and returns its standard output and error as
// one text (invalid UTF-8 replaced by U+FFFD); the empty text when it cannot be
// started. A run longer than the timeout is stopped and returns what it
// printed so far. Blocks: worker threads only.
QString runCommand(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout);

} // namespace tellwick
