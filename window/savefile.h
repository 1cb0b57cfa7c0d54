// Writing the declaration to the file the user chose, without ever losing the file it replaces.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes `content` to `path` in text mode (CR LF line ends on Windows). Returns the platform's
// description of a failure, any path in it written with the platform's separators, or nothing
// once all of it was written.
//
// A regular file is replaced atomically: the text goes to a new file beside it, which takes the
// old file's permissions (and its owner and group, where the user may set them) and then takes
// its place, so a failed save leaves the old file byte for byte as it was. Where no new file can
// be made beside it, the save fails; the old file is never written over. A symbolic link is
// followed: the file it names is replaced and the link stays; a link that names nothing, or a
// loop, is an error. A target that is not a regular file (a pipe, a device) is written directly,
// without ever blocking the window for long: a pipe with no reader fails at once.
std::optional<QString> saveTextFile(const QString& path, const QByteArray& content);

// Sets, once at the start of the program and before any save, what saving needs of the whole
// process: on Linux and other POSIX systems the signal SIGPIPE is ignored, so that a write to a
// pipe whose reader went away fails with EPIPE, reported as the save's failure, instead of
// ending the program. The process starts no other program, which would inherit it. Nothing on
// Windows, which has no such signal.
void prepareSaving();
