#pragma once

#include <QtGlobal>

// Memory of this process as Linux reports it in /proc/self/status; 0 where
// it cannot be read. For benchmark programs, never for timed tests.

// The peak resident memory so far (VmHWM), in MiB.
double peakMemoryMiB();
// The resident memory now (VmRSS), in KiB.
qint64 residentMemoryKiB();
// Starts the peak over from the resident memory now (Linux 4.0 and later);
// nothing where the system does not allow it.
void resetPeakMemory();
// The CPU time the process has used so far, all threads, in milliseconds.
double processCpuMs();
