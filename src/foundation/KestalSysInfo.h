#pragma once

#include <QString>

// One human-readable line describing the operating system, for the log
// header. Never fails; "Unknown OS" when nothing is known.
QString GetOSDescription();

// The version values that Windows reports, and the Windows decision table as a
// pure function of them. Each *Ok flag tells whether that query succeeded; a
// failed query ends the description where it stands, without the
// parenthesised part.
struct WindowsVersionValues
{
    bool versionQueryOk = true; // first (short) version query
    quint32 platformId = 0;
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint32 buildNumber = 0;
    QString servicePack; // the 128-character field as read; cut at its first NUL

    bool extendedQueryOk = true; // asked for NT 5 and 6
    quint16 suiteMask = 0;
    quint8 productType = 0; // 1 = workstation

    bool emulationQueryOk = true;      // whether the program runs under 64-bit emulation
    quint16 processorArchitecture = 0; // native when under emulation: 0 x86, 6 Itanium, 9 x64

    bool serverR2 = false;    // system flag 89
    bool mediaCenter = false; // system flag 87
    bool starter = false;     // system flag 88
    bool tabletPc = false;    // system flag 86

    bool productInfoAvailable = true; // the product query exists (NT 6)
    quint32 productNumber = 0;
};
QString DescribeWindows(const WindowsVersionValues &values);

// The description of a Linux system: the distribution's name from the text of
// an os-release file (PRETTY_NAME, else NAME and VERSION, else "Linux"), the
// word size from the machine architecture ("x86_64" -> ", 64-bit") and the
// kernel release in parentheses:
// "Debian GNU/Linux 12 (bookworm), 64-bit (Linux 6.1.0-18-amd64)".
QString DescribeLinux(const QString &osReleaseText, const QString &kernelRelease,
                      const QString &architecture);
// "64-bit" or "32-bit" for a machine architecture name; "" when unknown.
QString WordSizeText(const QString &architecture);
