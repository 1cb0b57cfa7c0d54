// What saving a file needs from the operating system, one implementation per platform.
#pragma once

#include <QString>

#include <optional>

class QByteArray;
class QFileDevice;

namespace savefile {

struct Target {
    enum Kind { Missing, Regular, Directory, Other };
    Kind kind;
    QString path;  // where a symbolic link leads, else the path as given
};

// What is at `path`, with symbolic links followed; the platform's error where a link cannot be
// resolved (it names nothing, or it is a loop).
std::optional<Target> resolveTarget(const QString& path, QString& error);

// Gives the new file `replacement` the permissions, owner and group of `original`, as far as
// the user may set them.
void keepAttributes(QFileDevice& replacement, const QString& original);

// Writes all of `content` to a target that is not a regular file, without blocking for long.
std::optional<QString> writeOther(const QString& path, const QByteArray& content);

}  // namespace savefile
