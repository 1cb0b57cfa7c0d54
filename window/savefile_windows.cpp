// Saving on Windows.
#include "savefile.h"
#include "savefile_platform.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

namespace savefile {

std::optional<Target> resolveTarget(const QString& path, QString& error)
{
    QFileInfo info(path);
    QString resolved = path;
    if (info.isSymLink()) {
        resolved = info.canonicalFilePath();  // empty for a loop or a link that names nothing
        if (resolved.isEmpty()) {
            error = qt_error_string(ERROR_CANT_RESOLVE_FILENAME);
            return std::nullopt;
        }
        info.setFile(resolved);
    }
    if (!info.exists())
        return Target{Target::Missing, resolved};
    if (info.isFile())
        return Target{Target::Regular, resolved};
    if (info.isDir())
        return Target{Target::Directory, resolved};
    return Target{Target::Other, resolved};
}

// The new file inherits the folder's access rights, as a file made there by the user does.
void keepAttributes(QFileDevice&, const QString&) {}

std::optional<QString> writeOther(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(content) != content.size())
        return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return std::nullopt;
}

}  // namespace savefile

void prepareSaving() {}
