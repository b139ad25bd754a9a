#include "ModemUtil.h"
#include "PortMap.h"

// Kept apart from the rest of ModemUtil: it is the one member that asks the
// machine (and Telvrax.ini) rather than computing.
QList<int> ModemUtil::SerialPorts()
{
    return PortMap::fromFoundIni().ports();
}
