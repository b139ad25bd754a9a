#pragma once
// Upward: low may not include high.
#include "high/High.h"
#include "Own.h"
