// Upward from a test: low's tests may not include high.
#include "high/High.h"
