#include "savefile.h"

#include "savefile_platform.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Writes all of `content`. The file is unbuffered: a buffered file reports success for a short
// write that happens when it is flushed on close (a full disk, a file size limit), and the
// declaration would be cut short without a word. Each short write is followed by another for
// the rest, which reports the platform's error.
bool writeAll(QFileDevice& file, const QByteArray& content)
{
    qint64 written = 0;
    while (written < content.size()) {
        const qint64 n = file.write(content.constData() + written, content.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

std::optional<QString> writeFile(const savefile::Target& target, const QByteArray& content)
{
    if (target.kind == savefile::Target::Other)
        return savefile::writeOther(target.path, content);

    QSaveFile file(target.path);
    // No direct-write fallback: writing over the old file would lose it if the write failed.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        return file.errorString();
    if (target.kind == savefile::Target::Regular)
        savefile::keepAttributes(file, target.path);
    if (!writeAll(file, content)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace

std::optional<QString> saveTextFile(const QString& path, const QByteArray& content)
{
    QString error;
    const std::optional<savefile::Target> target = savefile::resolveTarget(path, error);
    if (!target)
        return error;
    std::optional<QString> failure = writeFile(*target, content);
    // The descriptions name the file with the separators of Qt's paths ("C:/Users/…" on
    // Windows): written as the platform writes a path, as the user reads it elsewhere.
    if (failure)
        for (const QString& named : {target->path, path})
            failure->replace(named, QDir::toNativeSeparators(named));
    return failure;
}
