#include "common/OsVersion.h"

#include <winsock2.h>

#include <iphlpapi.h>

#include "platform/Library.h"

namespace tarnex {

bool g_bVistaOrLater = false;

OSVERSIONINFOA* GetOsVersion(OSVERSIONINFOA* version) {
    *version = {};
    version->dwOSVersionInfoSize = sizeof *version;
    GetVersionExA(version);
    return version;
}

bool IsOsVersion(const OSVERSIONINFOA* version, uint32_t flag) {
    const bool win9x = version->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    const bool nt = version->dwPlatformId == VER_PLATFORM_WIN32_NT;
    const DWORD major = version->dwMajorVersion;
    const DWORD minor = version->dwMinorVersion;
    const DWORD build = version->dwBuildNumber;

    switch (flag) {
        case eOsWin95: return win9x && (major < 4 || (major == 4 && minor == 0));
        case eOsWin98: return win9x && major >= 4 && minor == 10 && LOWORD(build) == 1998;
        case eOsWinMe: return win9x && ((major == 4 && minor > 89) || major >= 5);
        case eOsWin98SE: return win9x && major >= 4 && minor == 10 && LOWORD(build) == 2222;
        case eOsWinXpOr2003: return nt && major == 5 && (minor == 1 || minor == 2);
        case eOsNt50:
        case eOsWin2000: return nt && major == 5 && minor == 0;
        case eOsNt4OrEarlier: return nt && major < 5;
        case eOsNtFamily: return nt;
        case eOs9xFamily: return win9x;
        case eOsWin2003: return nt && major == 5 && minor == 2;
        case eOsNt6x: return nt && major == 6;
        case eOsVista64: return nt && major == 6 && minor == 0 && Is64BitOs();
        case eOsVistaOrLater: return nt && major >= 6;
        case eOsVistaOrLater64: return nt && major >= 6 && Is64BitOs();
        case eOsWin7: return major == 6 && minor == 1 && build >= 7000;
        case eOsWin7OrLater: return major >= 6 && minor != 0 && build >= 7000;
        default: return false;
    }
}

bool IsOsVersion(uint32_t flag) {
    OSVERSIONINFOA version;
    return IsOsVersion(GetOsVersion(&version), flag);
}

bool IsNt6() { return IsOsVersion(eOsNt6x); }

bool Is64BitOs() {
    decltype(&GetSystemInfo) query;
    if (!FindEntryPoint(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo", query)) query = GetSystemInfo;
    SYSTEM_INFO system{};
    query(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

IpStacks IpStackPresence::GetIpStackPresence() const {
    static CachedEntryPoint<decltype(GetAdaptersAddresses)> s_getAddresses("IPHLPAPI", "GetAdaptersAddresses");
    const auto getAddresses = s_getAddresses.Get();
    if (!getAddresses) return eIpv4Only;

    // A stack that is there has addresses, and so finds no buffer too small.
    ULONG size = 0;
    const bool ipv4 = getAddresses(AF_INET, 0, nullptr, nullptr, &size) == ERROR_BUFFER_OVERFLOW;
    const bool ipv6 = getAddresses(AF_INET6, 0, nullptr, nullptr, &size) == ERROR_BUFFER_OVERFLOW;
    if (ipv4) return ipv6 ? eBothIpStacks : eIpv4Only;
    return ipv6 ? eIpv6Only : eNoIpStack;
}

}  // namespace tarnex
