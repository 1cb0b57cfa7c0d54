#include "readerrors.h"

const ListReads kListReads[7] = {
    {"Provincie", "Errore durante la lettura delle province:",
     "Errore durante la lettura dell\u2019ultima provincia:"},
    {"Ambiente", "Errore durante la lettura degli ambienti:",
     "Errore durante la lettura dell\u2019ultimo ambiente:"},
    {"TabellaRend", "Errore durante la lettura degli impianti:",
     "Errore durante la lettura dell\u2019ultimo tipo impianto:"},
    {"Tabellatipochiusure", "Errore durante la lettura del tipo di chiusura iniziale:",
     "Errore durante la lettura dell\u2019ultima chiusure IN:"},
    {"Tabellatipochiusurefinali", "Errore durante la lettura del tipo di chiusura finale:",
     "Errore durante la lettura dell\u2019ultima chiusure FIN:"},
    {"Tipo di telaio", "Errore durante la lettura del tipo di telaio:",
     "Errore durante la lettura dell\u2019ultimo tipo di telaio:"},
    {"Tipo di vetro", "Errore durante la lettura del tipo di vetro:",
     "Errore durante la lettura dell\u2019ultimo tipo di vetro:"},
};

QList<ShownBox> listReadErrors(int list, const QString& engine)
{
    const ListReads& reads = kListReads[list];
    return {warning("Errore Query", QString::fromUtf8(reads.allItems) + '\n' + engine),
            warning("Errore Query", QString::fromUtf8(reads.defaultItem) + '\n' + engine)};
}

QList<ShownBox> allListReadErrors(const QString& engine)
{
    QList<ShownBox> boxes;
    for (int list = 0; list < 7; ++list)
        boxes << listReadErrors(list, engine);
    return boxes;
}
