/*
 * Lays out the declaration by appending one line after another to a single string, so the order of
 * the calls is the order on paper; the date alone is formatted here, the other values arrive as
 * text.
 */
#include "report.h"

namespace velbrina {

namespace {
std::string padded(int value, std::size_t width)
{
    std::string s = std::to_string(value);
    // The width is a minimum: 7 at width 2 becomes "07", while a longer number keeps all its
    // digits. The test also stops the unsigned subtraction from wrapping round.
    if (s.size() < width)
        s.insert(0, width - s.size(), '0');
    return s;
}
}  // namespace

std::string reportDate(CalendarDate date)
{
    return padded(date.day, 2) + "/" + padded(date.month, 2) + "/" + padded(date.year, 4);
}

std::string reportText(const ReportFields& f, CalendarDate date)
{
    const std::string stars(74, '*');
    const std::string rule(76, '_');
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };

    line("CHIUSURA OSCURANTE N:");
    line(stars);
    line("DATI INSERITI:");
    line(stars);
    line("");
    line("Provincia: " + f.province);
    line("Tipo di generatore: " + f.heatingSystem);
    line("Superficie [m\u00b2]: " + f.surface);
    line("Trasmittanza Infisso [W/m\u00b2K]: " + f.transmittance);
    line("Confine: " + f.boundary);
    line("Tipo di chiusura oscurante iniziale: " + f.shutterInitial);
    line("Tipo di chiusura oscurante finale: " + f.shutterFinal);
    line("Resistenza termica supplementare iniziale [m\u00b2K/W]: " + f.resistanceInitial);
    line("Resistenza termica supplementare finale [m\u00b2K/W]: " + f.resistanceFinal);
    line(rule);
    line("Risparmio di energia primaria non rinnovabile [kWh/anno]: " + f.saving);
    line(rule);
    line("Data: " + reportDate(date));
    line("");
    line("Il dichiarante (timbro e firma)");
    return out;
}

}  // namespace velbrina
