#include "ModemProfile.h"

ModemProfile ModemProfile::forType(int, const QString &)
{
    return {};
}
ModemProfile ModemProfile::fromIni(const QString &)
{
    return {};
}
QString ModemProfile::iniFilePath()
{
    return {};
}
QString ModemProfile::userIniFilePath()
{
    return {};
}
