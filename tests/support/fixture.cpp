#include "fixture.h"

#include "widget.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QtTest/QTest>

WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("cannot make a temporary working folder");
}

WorkDir::~WorkDir() { QDir::setCurrent(m_previous); }

void WorkDir::useShippedDatabase() const
{
    const QString target = file(QStringLiteral("velbrina.sqlite"));
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(VELBRINA_BUILT_DATABASE), target))
        qFatal("cannot copy the built database");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void WorkDir::makeDatabase(const QStringList& statements) const
{
    const QString target = file(QStringLiteral("velbrina.sqlite"));
    QFile::remove(target);
    changeDatabase(target, statements);
}

void WorkDir::copyImages() const
{
    for (const char* name : {"app_icon.png", "Calculator.png", "pulisci.png", "salva.png"}) {
        const QString image = QString::fromLatin1(name);
        QFile::copy(QStringLiteral(VELBRINA_BIN_DIR "/") + image, file(image));
    }
}

void changeDatabase(const QString& path, const QStringList& statements)
{
    static int counter = 0;
    const QString name = QStringLiteral("fixture-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open the fixture database");
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                qFatal("fixture statement failed: %s: %s", qPrintable(statement),
                       qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<Widget> openWindow()
{
    auto window = std::make_unique<Widget>();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the main window did not become active");
    return window;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
