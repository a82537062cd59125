#include "security/IdentityText.h"

#include <sddl.h>

#include "platform/Format.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

// Keys depend on it: it must never change.
constexpr uint32_t kFallbackVolumeSerial = 0x54524E58;

bool IsInteractiveSessionOf(const SECURITY_LOGON_SESSION_DATA& session, const std::string& user) {
    if (session.LogonType != Interactive && session.LogonType != CachedInteractive) return false;
    const LSA_UNICODE_STRING& name = session.UserName;
    return name.Buffer && lstrcmpA(ToAnsi({name.Buffer, name.Length / sizeof(wchar_t)}).c_str(), user.c_str()) == 0;
}

std::string LogonSessionText() {
    const LogonSessionData session = FindInteractiveSession();
    return session ? Format("%u%u", session->LogonId.LowPart, session->LogonTime.LowPart) : std::string();
}

std::string HardwareProfileText() {
    HW_PROFILE_INFOA profile{};
    return GetCurrentHwProfileA(&profile) ? FieldText(profile.szHwProfileGuid) : std::string();
}

std::string UserAndVolumeText() {
    const auto user = CurrentUserName();
    const LogonSessionData session = FindInteractiveSession();
    LocalMemory<char> sid;
    if (!user || !session || !session->Sid || !ConvertSidToStringSidA(session->Sid, sid.Put())) return {};
    return Format("%s%d%s", *user, static_cast<int32_t>(CurrentVolumeSerial()), sid.Get());
}

}  // namespace

LogonSessionData FindInteractiveSession() {
    const auto user = CurrentUserName();
    ULONG count = 0;
    Owned<LUID*, LsaFreeReturnBuffer> ids;
    if (!user || LsaEnumerateLogonSessions(&count, ids.Put()) != 0) return {};

    for (LUID& id : std::span(ids.Get(), count)) {
        LogonSessionData session;
        if (LsaGetLogonSessionData(&id, session.Put()) != 0 || !session) continue;
        if (IsInteractiveSessionOf(*session.Get(), *user)) return session;
    }
    return {};
}

uint32_t CurrentVolumeSerial() {
    DWORD serial = 0;
    return GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) ? serial
                                                                                             : kFallbackVolumeSerial;
}

std::string IdentityText(uint32_t mode) {
    switch (mode) {
        case eIdentityLogonSession: return LogonSessionText();
        case eIdentityHardwareProfile: return HardwareProfileText();
        case eIdentityUserAndVolume: return UserAndVolumeText();
        default: return {};
    }
}

}  // namespace tarnex
