// A private working folder for one test, holding the reference database, and a shown main window.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Widget;

// A file the build puts beside the program (the database, the images).
QString builtFile(const QString& name);

// Makes a temporary folder the working directory for as long as it lives, and puts it back.
class WorkDir
{
public:
    enum Contents { ShippedDatabase, Empty };
    explicit WorkDir(Contents contents = ShippedDatabase);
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

struct sqlite3;

// A connection of the test's own to a database file, through SQLite itself: to change a fixture,
// to hold a lock, or to read what a file holds. Stops the test program when it cannot be opened.
class SqlFile
{
public:
    enum Mode { ReadWrite, ReadOnly };
    explicit SqlFile(const QString& path, Mode mode = ReadWrite);
    ~SqlFile();
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    // Runs statements; false, with the engine's message in `error` when given, on failure.
    bool exec(const QString& statements, QString* error = nullptr);
    // The rows a statement gives, each column typed as stored, as the program reads it.
    QList<QVariantList> rows(const QString& statement);

private:
    sqlite3* m_db = nullptr;
};

// What another program leaves beside the database at `databasePath` while it changes it, made by
// SQLite itself on a copy of it with `change` run there:
// - Wal: the copy in WAL mode with the change in its write-ahead log, not yet written back; the
//   log is put beside the database, whose own bytes stay as they were;
// - HotJournal: the copy in the middle of a transaction that has already written the change
//   (and a large table) into the file; the half-written file and its rollback journal take the
//   database's place, as a program that stopped half-way leaves them.
enum class LeftBeside { Wal, HotJournal };
void leaveBeside(const QString& databasePath, LeftBeside kind, const QString& change);

// The five frame types of the shipped frame list, in its order, and the transmittance table
// each selects.
struct FrameTable {
    const char* frame;
    const char* table;
};
extern const FrameTable kFrameTables[5];

// The bytes of every file in a folder, by name.
QMap<QString, QByteArray> folderBytes(const QString& folder);

// Constructs the main window in the current working folder, shows it and waits until it is the
// active window, as it is for a user.
std::unique_ptr<Widget> openWindow();

// The bytes of a file, or an empty array if it cannot be read.
QByteArray fileBytes(const QString& path);

class QComboBox;
class QLineEdit;
class QAbstractButton;

// Picks the item with exactly this text as a user does: opens the list and clicks the item.
void choose(QComboBox* box, const QString& text);
// Clicks into the field (giving it the focus) and types the text key by key.
void typeInto(QLineEdit* field, const QString& text);
// Clicks a button or the check box as a user does.
void click(QAbstractButton* button);
// Gives the focus to a field with a mouse click, taking it from whatever had it.
void clickInto(QLineEdit* field);
// Clicks the button and gives the texts the field took meanwhile, one for each change (the
// check of a field that the click takes the focus from runs before the button's handler).
QStringList textsWhileClicking(QLineEdit* field, QAbstractButton* button);

// Puts rows with chosen factors in front of the shipped lists (the default stays "Seleziona"):
// provinces "GG800" and "GG4000", environments "K0.5" and "K1", systems "ETA0.125", "ETA0.1125"
// and "ETA0.13125" (the hand-worked savings' factors, scaled as savingcases.h says).
void addFactorRows(const QString& databasePath);

// Adds the rows of addFactorRows() to the database of the folder, then opens the window.
std::unique_ptr<Widget> openWindowWithFactors(WorkDir& dir);

// A complete set of inputs as typed and chosen: the transmittance and the resistances typed
// (the shutters on "Altra", the check box ticked), the factors among those of addFactorRows().
struct Inputs {
    QString u = QStringLiteral("2");
    QString rIn = QStringLiteral("0.1");
    QString rFin = QStringLiteral("0.2");
    QString s = QStringLiteral("1");
    QString province = QStringLiteral("GG800");
    QString boundary = QStringLiteral("K1");
    QString system = QStringLiteral("ETA0.125");
};

struct HandSaving;
// The inputs of a saving worked out by hand, its decimals typed with `decimalKey`.
Inputs handInputs(const HandSaving& saving, QChar decimalKey = QLatin1Char('.'));

// Enters the inputs, ready for "Calcola", and leaves the focus in the surface.
void enterInputs(Widget& window, const Inputs& inputs);

// A shutter from the shipped lists only, the surface as typed; by default the shipped example:
// MI, "Esterno", "Caldaia tradizionale a metano", a surface typed "2,8", "Avv. alluminio, perm.
// media" replaced by "Avv. coibentato, perm. molto bassa", a "PVC" window with "Doppio vetro
// 4-12-4" (result 64.57).
struct ShippedPicks {
    QString province = QStringLiteral("MI");
    QString boundary = QStringLiteral("Esterno");
    QString system = QStringLiteral("Caldaia tradizionale a metano");
    QString surface = QStringLiteral("2,8");
    QString initial = QStringLiteral("Avv. alluminio, perm. media");
    QString final = QStringLiteral("Avv. coibentato, perm. molto bassa");
    QString frame = QStringLiteral("PVC");
    QString glass = QStringLiteral("Doppio vetro 4-12-4");
};

// Picks and types them as a user does, then presses "Calcola".
void calculateShipped(Widget& window, const ShippedPicks& picks);
// The same for the shipped example.
void calculateShippedExample(Widget& window);

class QDate;

// The declaration of calculateShippedExample() as saved on `day`, each line ended by `lineEnd`
// (tests/data/declaration.txt, built into the test programs).
QByteArray expectedDeclaration(const QDate& day, const QByteArray& lineEnd = "\n");
