// Upward from a test: low's tests may not include high.
#include "high/High.h"
// Upward too, written as a system include.
#include <high/Program.h>
