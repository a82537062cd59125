// Stand-in for Native Wifi: the interfaces' profile lists.
#include "platform/Text.h"
#include "sim/windows/wlanapi/Client.h"

using namespace sim;

DWORD WINAPI WlanGetProfileList(HANDLE client, const GUID* guid, void* reserved, WLAN_PROFILE_INFO_LIST** list) {
    return InterfaceCall(__func__, client, guid, !reserved && list, [&](const Node& adapter) {
        std::vector<WLAN_PROFILE_INFO> entries;
        for (const NativeProfile& profile : NativeProfiles(adapter)) {
            SetFieldCut(entries.emplace_back().strProfileName, ToWide(profile.name));
            entries.back().dwFlags = profile.flags;
        }
        *list = HandOutList<WLAN_PROFILE_INFO_LIST>(entries);
        return ERROR_SUCCESS;
    });
}

DWORD WINAPI WlanGetProfile(HANDLE client, const GUID* guid, LPCWSTR name, void* reserved, LPWSTR* xml, DWORD* flags,
                            DWORD*) {
    return InterfaceCall(__func__, client, guid, name && !reserved && xml, [&](const Node& adapter) {
        const auto profile = FindNativeProfile(ToAnsi(name), adapter);
        if (!profile) return ERROR_NOT_FOUND;
        const std::wstring text = ToWide(profile->xml);
        *xml = static_cast<LPWSTR>(
            HandOut({reinterpret_cast<const uint8_t*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t)}));
        if (flags) *flags = profile->flags;
        return ERROR_SUCCESS;
    });
}

DWORD WINAPI WlanGetProfileCustomUserData(HANDLE client, const GUID* guid, LPCWSTR name, void* reserved, DWORD* size,
                                          BYTE** data) {
    return InterfaceCall(__func__, client, guid, name && !reserved && size && data, [&](const Node& adapter) {
        const auto profile = FindNativeProfile(ToAnsi(name), adapter);
        if (!profile) return ERROR_NOT_FOUND;
        if (profile->customData.empty()) return ERROR_FILE_NOT_FOUND;
        *size = static_cast<DWORD>(profile->customData.size());
        *data = static_cast<BYTE*>(HandOut(profile->customData));
        return ERROR_SUCCESS;
    });
}

DWORD WINAPI WlanSetProfilePosition(HANDLE client, const GUID* guid, LPCWSTR name, DWORD position, void* reserved) {
    return InterfaceCall(__func__, client, guid, name && !reserved, [&](const Node& adapter) {
        Journal("WlanSetProfilePosition %ws %lu", name, position);
        return MoveNativeProfile(ToAnsi(name), position, adapter) ? ERROR_SUCCESS : ERROR_NOT_FOUND;
    });
}
