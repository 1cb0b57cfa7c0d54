/*
 * Gives a test its own folder and database, then works the real window with mouse and keyboard
 * events. A WorkDir makes a temporary folder the current directory of the whole process, and the
 * database put there is changed or read through SqlFile, a thin layer over the SQLite C interface.
 * The database has to be ready before the window is constructed, which is the order
 * openWindowWithFactors() keeps. Many failures here end in qFatal, which aborts the whole test
 * program instead of failing one test.
 */
#include "fixture.h"

#include "database.h"
#include "savingcases.h"
#include "widget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <QtTest/QTest>

#include <sqlite3.h>

QString builtFile(const QString& name)
{
    // A test run as another user gets a copy of the build's files where that user can read them.
    const QString staged = qEnvironmentVariable("VELBRINA_TEST_BUILT_DIR");
    // A variable that is unset and one set to nothing both read as empty, and both fall back to
    // the build's own folder.
    return (staged.isEmpty() ? QStringLiteral(VELBRINA_BIN_DIR) : staged) + QLatin1Char('/') + name;
}

// The previous directory is read in the initializer list, before the body changes it. Because the
// current directory belongs to the process, WorkDir objects that overlap must be destroyed in the
// reverse order of their making.
WorkDir::WorkDir(Contents contents) : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("cannot make a temporary working folder");
    if (contents == ShippedDatabase)
        useShippedDatabase();
}

// Runs before the members are destroyed, so the process has left the folder by the time
// QTemporaryDir deletes it; Windows does not remove a directory that is in use as a current one.
WorkDir::~WorkDir() { QDir::setCurrent(m_previous); }

void WorkDir::useShippedDatabase() const
{
    const QString target = file(QStringLiteral("velbrina.sqlite"));
    // QFile::copy does not overwrite, so a database already in the folder has to go first. When
    // there is none, this just returns false.
    QFile::remove(target);
    if (!QFile::copy(builtFile(QStringLiteral("velbrina.sqlite")), target))
        qFatal("cannot copy the built database");
    // The copy takes the permissions of its source, which may be read-only; changeDatabase() needs
    // the owner to be able to write.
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
        // An image already in the folder stays as it is, because QFile::copy does not overwrite.
        QFile::copy(builtFile(image), file(image));
    }
}

void changeDatabase(const QString& path, const QStringList& statements)
{
    // The program's limit on the engine's memory holds in the whole process, the test's own
    // connections included: a fixture that needs more than the program may use is made without
    // it.
    const sqlite3_int64 limit = sqlite3_hard_heap_limit64(0);
    {
        // The inner block closes this connection, and frees its memory, before the limit comes
        // back into force.
        SqlFile db(path);
        for (const QString& statement : statements) {
            QString error;
            if (!db.exec(statement, &error))
                qFatal("fixture statement failed: %s: %s", qPrintable(statement.left(200)),
                       qPrintable(error));
        }
    }
    // The call with 0 returned the limit in force until then. If there was none, that value is 0
    // and the engine simply stays unlimited.
    sqlite3_hard_heap_limit64(limit);
}

SqlFile::SqlFile(const QString& path, Mode mode)
{
    const int flags = mode == ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // SQLite takes file names in UTF-8 on every platform. Even a failed open normally leaves a
    // handle, from which sqlite3_errmsg can tell the reason.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK)
        qFatal("cannot open the database %s: %s", qPrintable(path), sqlite3_errmsg(m_db));
}

// sqlite3_close refuses to close while a prepared statement is outstanding; rows() finalizes its
// own before it returns.
SqlFile::~SqlFile() { sqlite3_close(m_db); }

// One string may hold several statements separated by semicolons, as leaveBeside() passes them.
// They run in order up to the first failure, and those already committed keep their effect.
bool SqlFile::exec(const QString& statements, QString* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, statements.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    // The message is allocated by SQLite and must be freed by it. It is null on success, which
    // sqlite3_free accepts.
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Runs only the first statement of the string. An empty list can mean no rows or a statement that
// does not compile; the warning in the log tells the two apart.
QList<QVariantList> SqlFile::rows(const QString& statement)
{
    QList<QVariantList> result;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, statement.toUtf8().constData(), -1, &prepared, nullptr)
        != SQLITE_OK) {
        qWarning("%s: %s", qPrintable(statement), sqlite3_errmsg(m_db));
        return result;
    }
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(prepared); ++i)
            row << columnValue(prepared, i);
        result << row;
    }
    sqlite3_finalize(prepared);
    return result;
}

namespace {

// Replaces the whole content of the file, and takes a short write as a failure. The file is closed
// on return, so the bytes have left QFile's buffer before the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void execOrStop(SqlFile& db, const QString& statements)
{
    QString error;
    if (!db.exec(statements, &error))
        qFatal("fixture statement failed: %s: %s", qPrintable(statements), qPrintable(error));
}

}  // namespace

// The change runs on a copy in a scratch folder, and only the resulting bytes reach the database's
// folder. The connection must stay open while those files are read: closing it would fold the log
// into the copy, or roll the transaction back. Being declared after the folder, it is also closed
// before the folder is deleted.
void leaveBeside(const QString& databasePath, LeftBeside kind, const QString& change)
{
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copia.sqlite"));
    const QByteArray original = fileBytes(databasePath);
    writeBytes(copy, original);
    // Read and written through QFile while the copy is open (a copy of a file held open fails on
    // Windows).
    SqlFile other(copy);
    if (kind == LeftBeside::Wal) {
        // With automatic checkpoints off, the committed change stays in the log and is not moved
        // into the main file while the connection is open.
        execOrStop(other, QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; ")
                              + change);
        writeBytes(databasePath + QStringLiteral("-wal"), fileBytes(copy + QStringLiteral("-wal")));
        return;
    }
    // A small page cache, so that the changed pages go into the file before the end of the
    // transaction, as they do for a large change.
    execOrStop(other, QStringLiteral("PRAGMA cache_size=10; BEGIN; ") + change
                          + QStringLiteral("; CREATE TABLE zavorra(x); INSERT INTO zavorra "
                                           "SELECT randomblob(1000) FROM (WITH RECURSIVE n(i) AS "
                                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                           "2000) SELECT i FROM n)"));
    // The transaction is still open here: the file already holds changed pages, and the journal
    // holds what they contained before.
    const QByteArray halfWritten = fileBytes(copy);
    // Equal bytes would mean that the changes are still in the page cache, so the pair of files
    // would not show a write cut off half-way.
    if (halfWritten == original)
        qFatal("the transaction wrote nothing into the file");
    writeBytes(databasePath, halfWritten);
    writeBytes(databasePath + QStringLiteral("-journal"),
               fileBytes(copy + QStringLiteral("-journal")));
    // Comes after both files have been read, since ending the transaction restores the copy and
    // gives up its journal.
    execOrStop(other, QStringLiteral("ROLLBACK"));
}

// amongFor() in readerrors.cpp has an entry for each of these table names, so a renamed table has
// to be changed there too.
const FrameTable kFrameTables[5] = {
    {"Legno", "TabellaTelaioLegno"},
    {"PVC", "TabellaTelaioPVC"},
    {"Metallo taglio termico", "TabellaTelaioMetalloTaglioT"},
    {"Metallo no taglio termico", "TabellaTelaioMetalloNoTaglioT"},
    {"Misto", "TabellaTelaioMisto"},
};

// Hidden entries and subfolders are listed as well. A subfolder cannot be read as a file, so it
// appears under its name with an empty value, like an empty file.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files.insert(name, fileBytes(dir.filePath(name)));
    return files;
}

std::unique_ptr<Widget> openWindow()
{
    auto window = std::make_unique<Widget>();
    window->show();
    window->activateWindow();
    // Runs the event loop while it waits. If the time runs out, only a warning is logged and the
    // window is returned all the same.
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

void choose(QComboBox* box, const QString& text)
{
    // When the same text is in the list twice, the first one is picked.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        qFatal("no item %s in %s", qPrintable(text), qPrintable(box->objectName()));
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        qFatal("the list of %s did not open", qPrintable(box->objectName()));
    const QModelIndex item = box->model()->index(index, box->modelColumn());
    // The highlighted row of the open list, as the pointer hovering over it makes it, then
    // Return to pick it (a click right after opening is ignored by the list, as for a user).
    view->scrollTo(item);
    view->setCurrentIndex(item);
    QTest::keyClick(view, Qt::Key_Return);
    // Checked after the key press has been handled, so a choice that did not take effect stops
    // here and not later, in a puzzling result.
    if (box->currentIndex() != index)
        qFatal("choosing %s in %s failed", qPrintable(text), qPrintable(box->objectName()));
}

void clickInto(QLineEdit* field)
{
    // Clicks near the right edge, past the end of a short left-aligned text, so the cursor lands
    // after its last character. A field 120 wide and 24 high is clicked at (116, 12).
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
}

// Nothing is cleared first: typing 5 into a field that holds 2 gives 25.
void typeInto(QLineEdit* field, const QString& text)
{
    clickInto(field);
    QTest::keyClicks(field, text);
}

void click(QAbstractButton* button)
{
    // A check box reacts only on its indicator and label, and the centre of a wide one may be
    // blank, so the click goes 8 pixels from the left edge.
    const QPoint where = qobject_cast<QCheckBox*>(button) ? QPoint(8, button->height() / 2)
                                                          : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

QStringList textsWhileClicking(QLineEdit* field, QAbstractButton* button)
{
    QStringList texts;
    const QMetaObject::Connection connection = QObject::connect(
        field, &QLineEdit::textChanged, [&texts](const QString& text) { texts << text; });
    click(button);
    // The lambda writes into a local list by reference, so the connection must not outlive this
    // call.
    QObject::disconnect(connection);
    return texts;
}

// Rows numbered by SQLite itself start at 1, so negative numbers come first when a table is read
// in rowid order. A second call on the same database stops the test program, because these numbers
// are then taken.
void addFactorRows(const QString& databasePath)
{
    changeDatabase(
        databasePath,
        {"INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (-2, 'GG800', 800)",
         "INSERT INTO Provincie (rowid, Provincia, GradiGiorno) VALUES (-1, 'GG4000', 4000)",
         "INSERT INTO Ambiente (rowid, Confine, Coeff) VALUES (-2, 'K0.5', 0.5)",
         "INSERT INTO Ambiente (rowid, Confine, Coeff) VALUES (-1, 'K1', 1.0)",
         "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
         "VALUES (-3, 'ETA0.125', 0.125)",
         "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
         "VALUES (-2, 'ETA0.1125', 0.1125)",
         "INSERT INTO TabellaRend (rowid, [Impianto termico], Rendim) "
         "VALUES (-1, 'ETA0.13125', 0.13125)"});
}

std::unique_ptr<Widget> openWindowWithFactors(WorkDir& dir)
{
    addFactorRows(dir.file(QStringLiteral("velbrina.sqlite")));
    return openWindow();
}

Inputs handInputs(const HandSaving& saving, QChar decimalKey)
{
    const auto typed = [decimalKey](const char* number) {
        return QString::fromLatin1(number).replace(QLatin1Char('.'), decimalKey);
    };
    Inputs inputs;
    inputs.u = typed(saving.u);
    inputs.rIn = typed(saving.rIn);
    inputs.rFin = typed(saving.rFin);
    inputs.s = typed(saving.s);
    // These names must match the rows of addFactorRows() letter by letter, so they keep the
    // decimal point even when the numbers are typed with a comma: a factor of 0.125 gives
    // ETA0.125, while a resistance of 0.1 is typed 0,1.
    inputs.province = QStringLiteral("GG") + QLatin1String(saving.windowDegreeDays);
    inputs.boundary = QStringLiteral("K") + QLatin1String(saving.coefficient);
    inputs.system = QStringLiteral("ETA") + QLatin1String(saving.windowFactor);
    return inputs;
}

void enterInputs(Widget& w, const Inputs& inputs)
{
    choose(w.comboBox_Prov, inputs.province);
    choose(w.comboBox_Amb, inputs.boundary);
    choose(w.comboBox_impterm, inputs.system);
    typeInto(w.lineEdit_SUP, inputs.s);
    choose(w.comboBox_ChiuIN, QStringLiteral("Altra"));
    typeInto(w.lineEdit_ResIN, inputs.rIn);
    choose(w.comboBox_ChiuFin, QStringLiteral("Altra"));
    typeInto(w.lineEdit_ResFin, inputs.rFin);
    // A click toggles the box, so one that is already ticked must be left alone.
    if (!w.checkBox->isChecked())
        click(w.checkBox);
    typeInto(w.lineEdit_trasmittanza, inputs.u);
    // Taking the focus from the transmittance makes QLineEdit finish its editing there before the
    // caller presses the button.
    clickInto(w.lineEdit_SUP);
}

void calculateShipped(Widget& w, const ShippedPicks& picks)
{
    choose(w.comboBox_Prov, picks.province);
    choose(w.comboBox_Amb, picks.boundary);
    choose(w.comboBox_impterm, picks.system);
    typeInto(w.lineEdit_SUP, picks.surface);
    choose(w.comboBox_ChiuIN, picks.initial);
    choose(w.comboBox_ChiuFin, picks.final);
    choose(w.comboBox_tipotelaio, picks.frame);
    choose(w.comboBox_tipovetro, picks.glass);
    // The click returns only when the button's handler has. If that opens a modal box, something
    // else, such as a BoxRecorder, has to close it.
    click(w.pushButton_CALCOLA);
}

void calculateShippedExample(Widget& w) { calculateShipped(w, ShippedPicks()); }

QByteArray expectedDeclaration(const QDate& day, const QByteArray& lineEnd)
{
    // The leading colon names a resource inside the program, so the current directory does not
    // matter.
    QByteArray text = fileBytes(QStringLiteral(":/testdata/declaration.txt"));
    if (text.isEmpty())
        qFatal("the expected declaration is not built into the test program");
    text.replace("@DATA@", day.toString(QStringLiteral("dd/MM/yyyy")).toUtf8());
    // The stored text must have bare "\n" line ends: with "\r\n" as lineEnd, a carriage return
    // already there would be doubled.
    text.replace("\n", lineEnd);
    return text;
}
