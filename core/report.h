// The text of the signed declaration for one shutter.
#pragma once

#include <string>

namespace velbrina {

struct ReportFields {
    std::string province;
    std::string heatingSystem;
    std::string surface;
    std::string transmittance;
    std::string boundary;
    std::string shutterInitial;
    std::string shutterFinal;
    std::string resistanceInitial;
    std::string resistanceFinal;
    std::string saving;
};

struct CalendarDate {
    int year;
    int month;
    int day;
};

// The declaration in UTF-8, every line ended by "\n" (the file is written in text mode, so the
// line ends become the platform's). Values are written as given, exactly as the window shows them.
std::string reportText(const ReportFields& fields, CalendarDate date);

// "dd/MM/yyyy", as the declaration writes its date.
std::string reportDate(CalendarDate date);

}  // namespace velbrina
