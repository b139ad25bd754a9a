#pragma once

#include <QtGlobal>

// Memory of this process as Linux reports it in /proc/self/status; 0 where
// it cannot be read. For benchmark programs, never for timed tests.

// The peak resident memory so far (VmHWM), in MiB.
double peakMemoryMiB();
// The resident memory now (VmRSS), in KiB.
qint64 residentMemoryKiB();
// The CPU time the process has used so far, all threads, in milliseconds.
double processCpuMs();
