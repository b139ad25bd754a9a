#pragma once

#include <QString>

// One entry of the SIM's phonebook.
struct SimPhonebookEntry
{
    QString Name;
    QString Number;
};
