// Whether the reference database in use is the file that the build made and Velbrina ships.
#pragma once

#include <QDateTime>
#include <QString>

class ShippedDatabaseCheck
{
public:
    // True the first time the file at `path` is found not to be the shipped one: its SHA-256 is
    // not the one the build recorded, or it cannot be read. False for the shipped file, and for
    // any file once this has said true. The file is read in full again only when its size or
    // times changed since it was last found to be the shipped one.
    bool firstTimeNotShipped(const QString& path);

private:
    bool m_told = false;
    // The file as it was when last found to be the shipped one.
    qint64 m_size = -1;
    QDateTime m_modified;
    QDateTime m_changed;
};
