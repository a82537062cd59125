#pragma once

#include <windows.h>

#include <cstdint>

namespace tarnex {

// Each flag is one test; they do not combine.
enum OsVersionFlag : uint32_t {
    eOsWin95 = 0x1,
    eOsWin98 = 0x2,
    eOsWinMe = 0x4,
    eOsWin98SE = 0x8,
    eOsWinXpOr2003 = 0x20,
    eOsNt50 = 0x40,
    eOsNt4OrEarlier = 0x80,
    eOsWin2000 = 0x100,
    eOsNtFamily = 0x200,
    eOs9xFamily = 0x400,
    eOsWin2003 = 0x800,
    eOsNt6x = 0x1000,
    eOsVista64 = 0x2000,
    eOsVistaOrLater = 0x4000,
    eOsVistaOrLater64 = 0x8000,
    eOsWin7 = 0x10000,
    eOsWin7OrLater = 0x40000,
};

// Written once during start-up, before any thread that reads it exists.
extern bool g_bVistaOrLater;

OSVERSIONINFOA* GetOsVersion(OSVERSIONINFOA* version);
bool IsOsVersion(const OSVERSIONINFOA* version, uint32_t flag);
// The same test on the running system.
bool IsOsVersion(uint32_t flag);

// Major version exactly 6.
bool IsNt6();
bool Is64BitOs();

enum IpStacks : uint32_t { eIpv4Only, eIpv6Only, eBothIpStacks, eNoIpStack };

class IpStackPresence {
public:
    IpStacks GetIpStackPresence() const;
};

}  // namespace tarnex
