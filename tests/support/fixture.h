// A private working folder for one test, holding a reference database, and a shown main window.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Widget;

// Makes a temporary folder the working directory for as long as it lives, and puts it back.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Copies the database built from the shipped reference data into the folder.
    void useShippedDatabase() const;
    // Builds velbrina.sqlite in the folder from the given SQL statements.
    void makeDatabase(const QStringList& statements) const;
    // Copies the four images of the program into the folder.
    void copyImages() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The shipped database with the given statements run on it afterwards.
void changeDatabase(const QString& path, const QStringList& statements);

// Constructs the main window in the current working folder, shows it and waits until it is the
// active window, as it is for a user.
std::unique_ptr<Widget> openWindow();

// The bytes of a file, or an empty array if it cannot be read.
QByteArray fileBytes(const QString& path);
