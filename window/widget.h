// The main window of Velbrina: every handler of the form and the reads of the reference database.
#pragma once

#include "database.h"
#include "shippeddatabase.h"
#include "ui_widget.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;

class Widget : public QWidget, public Ui_Widget
{
    Q_OBJECT

public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    // One picklist: its combo box, the column and table it is read from, and the first lines
    // of the messages shown when one of its two reads fails.
    struct PickList {
        PickListBox* Ui_Widget::*box;
        const char* column;
        const char* table;
        const char* allItemsError;
        const char* defaultError;
    };

    // One numeric field: its line edit, the validator bounds, the accepted range, the
    // message shown for a value outside it (with %1 and %2 for the bounds), and the window's
    // error display of it.
    struct NumericField {
        QLineEdit* Ui_Widget::*edit;
        double bottom;
        double top;
        const char* rangeMessage;
        void (Widget::*showError)(const QString& message);
    };

    // Database access (reads of the picklists).
    std::optional<DbConnection> get_db_connection();
    QStringList get_provinces();
    std::optional<QString> get_last_province();
    void load_provinces();
    QStringList get_ambientes();
    std::optional<QString> get_last_ambiente();
    void load_ambientes();
    QStringList get_impianti();
    std::optional<QString> get_last_impianto();
    void load_tipoimpianto();
    QStringList get_chiuIN();
    std::optional<QString> get_last_chiuIN();
    void load_tipochiuIN();
    QStringList get_chiuFIN();
    std::optional<QString> get_last_chiuFIN();
    void load_tipochiuFIN();
    QStringList get_tipotelaio();
    std::optional<QString> get_last_tipotelaio();
    void load_tipotelaio();
    QStringList get_tipovetro();
    std::optional<QString> get_last_tipovetro();
    void load_tipovetro();

    // Selections.
    void on_combobox_selectPROV(int index);
    void on_combobox_selectAmb(int index);
    void on_combobox_selectImp(int index);
    void on_combobox_selectchiuIN(int index);
    void on_combobox_selectchiuFIN(int index);
    void on_combobox_selecttipotelaio(int index);
    void on_combobox_selecttipovetro(int index);
    void spunta_checkbox(bool checked);

    // Numeric fields.
    void replace_commas_in_textRESIN(const QString& text);
    void check_inputRESIN();
    void show_errorRESIN(const QString& message);
    void replace_commas_in_textRESFIN(const QString& text);
    void check_inputRESFIN();
    void show_errorRESFIN(const QString& message);
    void replace_commas_in_textTRASM(const QString& text);
    void check_inputTRASM();
    void show_errorTRASM(const QString& message);
    void replace_commas_in_textSUP(const QString& text);
    void check_inputSUP();
    void show_errorSUP(const QString& message);

    // The result, emptied by every change of an input (calculation.cpp).
    void invalidate_result();

    // Buttons.
    void Calcola();
    void Pulisci();
    void Salva();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectHandlers();
    void createValidators();

    // Runs one statement on a connection of its own and hands over every row; `row` gives why
    // the read fails, which ends it. False, after the box of `failureLine` where the statement
    // or `row` fails, when nothing was read.
    bool readRows(const QString& statement, const char* failureLine,
                  const std::function<std::optional<QString>(const DbRow&)>& row);
    // The items of a list; an item twice, or more items than a list can hold, fail the read.
    QStringList readAllItems(const PickList& list);
    // The default item; a NULL item or a view in the table's place fail the read. `refused`
    // is set when the read failed.
    std::optional<QString> readDefaultItem(const PickList& list, bool* refused = nullptr);
    void fillPickList(const PickList& list);

    // The box of a value read that failed or was refused: its first line, then why.
    void showFailedRead(const QString& firstLine, const QString& reason);
    void selectShutter(QComboBox* box, QLineEdit* field, const ValueLookup& lookup,
                       const char* failureLine);
    void lookUpTransmittance(const QString& frame, const QString& glass);
    void selectItem(QComboBox* box, const QString& text);

    // Whether this run has used a database that is not the shipped one (calculation.cpp).
    ShippedDatabaseCheck m_shippedDatabase;

    const NumericField* numericFieldOf(const QObject* object) const;
    void replaceCommas(const NumericField& field, const QString& text);
    void checkInput(const NumericField& field);
    void showError(const NumericField& field, const QString& message);
};
