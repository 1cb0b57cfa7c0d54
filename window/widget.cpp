// Start-up of the main window: the form, the picklists, then every handler.
#include "widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

// Builds the form in three steps whose order matters: the widgets, then their items, then the
// signal connections.
Widget::Widget(QWidget* parent) : QWidget(parent)
{
    // Creates the child widgets; every later line of the constructor uses them, so nothing that
    // touches a field or list may come before it.
    setupUi(this);
    setWindowTitle(QStringLiteral("Velbrina 2.25"));
    // A relative path, looked up from the working directory of the process.
    setWindowIcon(QIcon(QStringLiteral("app_icon.png")));

    // The lists are filled before any handler is connected, so filling them runs none.
    load_provinces();
    load_ambientes();
    load_tipoimpianto();
    load_tipochiuIN();
    load_tipochiuFIN();
    load_tipotelaio();
    load_tipovetro();

    connectHandlers();
}

// The base destructor still hides the window and so takes the focus from a field; by then this
// object is no longer a Widget, so its handlers are detached first.
Widget::~Widget()
{
    // Undoes what connectHandlers set up, for nested children too. The null arguments match every
    // signal of the child and every slot of this window.
    for (QObject* child : findChildren<QObject*>()) {
        child->removeEventFilter(this);
        disconnect(child, nullptr, this, nullptr);
    }
}

// Meant to run once per window: a second call would connect each handler again and run it twice
// per signal.
void Widget::connectHandlers()
{
    // This signal also follows changes made by code, so selecting an item from another handler
    // runs these as well.
    connect(comboBox_Prov, &QComboBox::currentIndexChanged, this, &Widget::on_combobox_selectPROV);
    connect(comboBox_Amb, &QComboBox::currentIndexChanged, this, &Widget::on_combobox_selectAmb);
    connect(comboBox_impterm, &QComboBox::currentIndexChanged, this,
            &Widget::on_combobox_selectImp);
    connect(comboBox_ChiuIN, &QComboBox::currentIndexChanged, this,
            &Widget::on_combobox_selectchiuIN);
    connect(comboBox_ChiuFin, &QComboBox::currentIndexChanged, this,
            &Widget::on_combobox_selectchiuFIN);
    connect(comboBox_tipotelaio, &QComboBox::currentIndexChanged, this,
            &Widget::on_combobox_selecttipotelaio);
    connect(comboBox_tipovetro, &QComboBox::currentIndexChanged, this,
            &Widget::on_combobox_selecttipovetro);

    createValidators();

    QLineEdit* const fields[] = {lineEdit_ResIN, lineEdit_ResFin, lineEdit_trasmittanza,
                                 lineEdit_SUP};
    for (QLineEdit* field : fields)
        field->installEventFilter(this);

    using TextHandler = void (Widget::*)(const QString&);
    using CheckHandler = void (Widget::*)();
    // Ties each numeric field to its own pair of handlers; a new field needs a row here and an
    // entry in the event filter list above.
    const struct {
        QLineEdit* field;
        TextHandler textChanged;
        CheckHandler check;
    } wiring[] = {
        {lineEdit_ResIN, &Widget::replace_commas_in_textRESIN, &Widget::check_inputRESIN},
        {lineEdit_ResFin, &Widget::replace_commas_in_textRESFIN, &Widget::check_inputRESFIN},
        {lineEdit_trasmittanza, &Widget::replace_commas_in_textTRASM, &Widget::check_inputTRASM},
        {lineEdit_SUP, &Widget::replace_commas_in_textSUP, &Widget::check_inputSUP},
    };
    for (const auto& w : wiring) {
        // Emitted for text set by code too, so looked-up values pass through the comma handler
        // just as typed ones do.
        connect(w.field, &QLineEdit::textChanged, this, w.textChanged);
        connect(w.field, &QLineEdit::editingFinished, this, w.check);
        // Enter can emit this signal and editingFinished together, so a check has to cope with
        // running twice for one key press.
        connect(w.field, &QLineEdit::returnPressed, this, w.check);
    }

    // Follows the state rather than the click, so unticking the box from code also resets the
    // lists and the transmittance.
    connect(checkBox, &QCheckBox::toggled, this, &Widget::spunta_checkbox);
    connect(pushButton_CALCOLA, &QPushButton::clicked, this, &Widget::Calcola);
    connect(pushButton_PULISCI, &QPushButton::clicked, this, &Widget::Pulisci);
    connect(pushButton_SALVA, &QPushButton::clicked, this, &Widget::Salva);
}
