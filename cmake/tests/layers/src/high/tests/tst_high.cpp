// Allowed: a test sees its layer, the layers below and their test support.
#include "Fake.h"
#include "high/High.h"
#include "low/Low.h"
#include "tst_high.moc"
