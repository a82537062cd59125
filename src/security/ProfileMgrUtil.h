// Small conversions and tests on the profile record and on the texts that travel with it. What takes a
// QUELT_WLAN_PROFILE alone serves both narrow layouts.
#pragma once

#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "security/ProfileStatus.h"

namespace tarnex {

// The short form of a profile.
struct ProfileListEntry {
    uint32_t dwOpaque0;
    uint32_t dwProfileType;
    char szProfileName[64];
    char szESSID[33];
    uint8_t MandatoryAp[20];
    uint8_t padding125;
    uint16_t usOpaque148;
    uint32_t dwOptions;
    char szConnectionApp[260];
    uint32_t CiscoFeatures;
    // Only the current layout fills the rest.
    uint32_t dwOpaque3648;
    uint32_t dwOpaque3652;
    uint32_t dwOpaque3656;
    uint32_t bDhcpEnabled;
};
static_assert(sizeof(ProfileListEntry) == 412 && offsetof(ProfileListEntry, MandatoryAp) == 105);
static_assert(offsetof(ProfileListEntry, usOpaque148) == 126 && offsetof(ProfileListEntry, CiscoFeatures) == 392);

// The security settings of a profile, for components that store them apart from it. What most of the bytes mean depends
// on the cipher and the EAP kind; SecurityRecords.cpp has the layouts.
struct SecurityBlob {
    alignas(uint32_t) uint8_t bytes[1564];
};
struct Dot1xSecurityRecord {
    alignas(uint32_t) uint8_t bytes[1240];
};
static_assert(sizeof(SecurityBlob) == 1564 && sizeof(Dot1xSecurityRecord) == 1240);

// The head of a protected piece of a caller's data. The data follows it, and three zero bytes follow the data.
struct UserDataBlob {
    uint32_t version;
    uint32_t headerCount;  // all the bytes that are not data
    uint32_t dataLength;
    uint32_t algorithm;  // a CipherAlgorithm, or 0 for data that is not enciphered
    uint8_t digest[16];  // of the plain data
};
static_assert(sizeof(UserDataBlob) == 32);

class CProfileMgrUtil {
public:
    virtual ~CProfileMgrUtil() = default;

    static uint32_t SetProfileDefaults(QUELT_WLAN_PROFILE& profile);
    static uint32_t SetProfileDefaults(_QUELT_WLAN_PROFILE_V120& profile);

    // Upper case and terminated, for as many bytes as fit. A length of 0 leaves `out` alone.
    static void BytesToHex(const uint8_t* bytes, char* out, uint32_t length, uint32_t outSize);
    // A pair that is not hexadecimal gives 0. `out` holds hexLength bytes, and those after the result are cleared.
    static void HexToBytes(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t* outLength);
    // The same for an `out` that holds only the result.
    static void HexToBytesExact(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t* outLength);
    static void BoolToText(int value, char* out);

    static bool WriteTextFile(const char* path, const char* text);
    static bool PathExists(const char* path, int acceptDirectory);
    static bool IsXmlFileName(const char* name);
    // The name of the folder that holds the common application data, and its length; 0 when that is a drive's root.
    static uint32_t GetAllUsersFolderName(char* out, uint32_t outSize, bool scramble);

    // One line for each setting; secrets are left out.
    static bool DumpProfileToFile(const char* path, const QUELT_WLAN_PROFILE& profile);

    static void ProfileToListEntry(const QUELT_WLAN_PROFILE& profile, ProfileListEntry* entry);
    static void ProfileToListEntry(const _QUELT_WLAN_PROFILE_V120& profile, ProfileListEntry* entry);
    static void ListEntryToProfile(const ProfileListEntry& entry, QUELT_WLAN_PROFILE& profile);
    static void ListEntryToProfile(const ProfileListEntry& entry, _QUELT_WLAN_PROFILE_V120& profile);

    // Between WepRaw1 to WepRaw4 and Wep1 to Wep4.
    static void WepKeysToHex(QUELT_WLAN_PROFILE& profile);
    static void WepKeysFromHex(QUELT_WLAN_PROFILE& profile);

    static std::string WrapIhvConnData(std::string_view text);
    static std::string WrapIhvSecData(std::string_view text);
    // Nothing when either tag is missing.
    static std::optional<std::string> GetIhvConnData(std::string_view xml);
    static std::optional<std::string> GetIhvSecData(std::string_view xml);
    // Overwrites the element's value with spaces. Only the first `size` characters are read, up to a terminator: an
    // element that does not end within them is left alone.
    static void BlankXmlTagValue(char* xml, uint32_t size, const char* tag);
    static bool XmlHasDot1xKind6Or8(std::string_view xml);

    static bool SecurityBlobRequired(const QUELT_WLAN_PROFILE& profile);
    static bool HasCiscoBlobFlag(const QUELT_WLAN_PROFILE& profile);
    static bool MSMNodeRequired(const QUELT_WLAN_PROFILE& profile);
    static bool IsMSProfile(const QUELT_WLAN_PROFILE& profile);
    // IsMSProfile, also for a profile of the type PROFILE_TYPE_CP.
    static bool IsMSProfileOfAnyType(const QUELT_WLAN_PROFILE& profile);
    static bool HasVendorSettings(const QUELT_WLAN_PROFILE& profile);
    static bool HasVendorSettings(const _QUELT_WLAN_PROFILE_V120& profile);
    static bool IsCertificateBased(const QUELT_WLAN_PROFILE& profile);
    static bool UsesCertCredBlock(const QUELT_WLAN_PROFILE& profile);
    static bool IsKind1OrInner2(const QUELT_WLAN_PROFILE& profile);
    static bool IsKind2Or7Or5Inner6(const QUELT_WLAN_PROFILE& profile);
    static bool IsKind4Or6Or8(const QUELT_WLAN_PROFILE& profile);
    static bool IsOtherDot1xKind(const QUELT_WLAN_PROFILE& profile);
    static bool IsDot1xKindSet(const QUELT_WLAN_PROFILE& profile);
    static bool IsKind7Inner6Mode4(const QUELT_WLAN_PROFILE& profile);

    // With secrets, a profile whose WEP keys are pass phrases has its hexadecimal keys filled in on the way.
    static void MapProfile2SecurityBlob(QUELT_WLAN_PROFILE& profile, SecurityBlob* blob, uint32_t withSecrets);
    static void MapSecurityBlob2Profile(const SecurityBlob& blob, QUELT_WLAN_PROFILE& profile);
    // Leaves alone the bytes that the profile has no use for.
    static void ProfileToDot1xRecord(const QUELT_WLAN_PROFILE& profile, Dot1xSecurityRecord& record);
    // The profile's own cipher and EAP kind say what is read, so set them first.
    static void Dot1xRecordToProfile(const Dot1xSecurityRecord& record, QUELT_WLAN_PROFILE& profile);

    // User data is enciphered under the 16 bytes of the binary value UserDataKey in the suite's Security key, or under
    // the suite's default key while there is no such value. A value of any other size makes these functions fail.

    // Empty when there is no memory for it.
    static Bytes AllocUserDataBlob(uint32_t length);
    // kCardexOk or kProfileHashFailed.
    static uint32_t ComputeUserDataHash(ByteSpan blob);
    static bool VerifyUserDataHash(ByteView blob);
    // The whole blob as hexadecimal text.
    static std::optional<std::string> EncryptUserData(const uint8_t* data, uint32_t length);
    // The blob of such a text, with its data deciphered. `blob` holds `*size` bytes, and needs one for each character
    // of the text; `*size` becomes the blob's size, or the size needed.
    static bool DecodeUserDataBlob(const char* text, uint8_t* blob, uint32_t* size);
    // These two give kCardexOk, kCardexCorrupt or a code of ProfileStatus.h.
    static uint32_t VerifyUserData(const char* text, uint32_t textLength, uint32_t* verified);
    static uint32_t DecryptUserData(const char* text, uint32_t textLength, int verify, uint8_t* out, uint32_t outSize);
    // Without a head; `out` may be `data`. These two give a Win32 error code.
    static DWORD EncryptUserDataToBuffer(const uint8_t* data, uint32_t length, uint8_t* out);
    static DWORD DecryptUserDataToBuffer(const uint8_t* data, uint32_t length, uint8_t* out);

    // The serial number of Windows' own volume, in decimal. Gives 0, or 1 for a null `out`.
    static uint32_t GetSystemVolumeSerialText(char* out, uint32_t size);
};

}  // namespace tarnex
