#pragma once

// Gives the foundation what it cannot reach without the GUI: the busy mouse
// pointer of MPointer (through the application's override cursor) and the
// desktop shell's "open" (QDesktopServices). Called once by main() after the
// QApplication exists.
void InstallGuiHooks();
