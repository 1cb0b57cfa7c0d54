/*
 * Hashes a database file against the built-in SHA-256, remembering a match by size and times and a
 * mismatch for the object's lifetime.
 */
#include "shippeddatabase.h"

#include "shipped_database_digest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

bool ShippedDatabaseCheck::firstTimeNotShipped(const QString& path)
{
    if (m_told)
        return false;
    const QFileInfo info(path);
    // The metadata change time can reveal a same-size rewrite whose modification time was put
    // back.
    if (m_size >= 0 && info.size() == m_size && info.lastModified() == m_modified
        && info.metadataChangeTime() == m_changed)
        return false;
    QFile file(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // toHex() yields lowercase, so the recorded digest must be lowercase too.
    if (file.open(QIODevice::ReadOnly) && digest.addData(&file)
        && digest.result().toHex() == QByteArrayView(kShippedDatabaseSha256)) {
        m_size = info.size();
        m_modified = info.lastModified();
        m_changed = info.metadataChangeTime();
        return false;
    }
    m_told = true;
    return true;
}
