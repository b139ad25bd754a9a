// A program file that reaches into a test folder.
#include "high/tests/Fake.h"
#include "High.h"
