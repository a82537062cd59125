// Translates between the profile library's current records and the layouts that its callers ask for by header.
// The functions that take a header give kCardexOk or a code of ProfileStatus.h. A record or list that is shorter than
// its header or its count announces gives kProfileCopyFailed.
#pragma once

#include "platform/Bytes.h"
#include "security/ProfileStatus.h"
#include "suite/WlanProfileWide.h"

namespace tarnex {

// Each of these clears `out` first, so it must be another record than `in`.
void ConvertProfileToOldLayout(QUELT_WLAN_PROFILE& out, const _QUELT_WLAN_PROFILE_V120& in);
void ConvertProfileFromOldLayout(_QUELT_WLAN_PROFILE_V120& out, const QUELT_WLAN_PROFILE& in);
void ConvertProfileToWide(QUELT_WLAN_PROFILE_W& out, const _QUELT_WLAN_PROFILE_V120& in);
void ConvertProfileFromWide(_QUELT_WLAN_PROFILE_V120& out, const QUELT_WLAN_PROFILE_W& in);

// The header's size picks one of the three layouts; the old one is only for callers before the current version.
uint32_t ConvertProfileOut(const ProfileApiHeader& header, ByteSpan out, const _QUELT_WLAN_PROFILE_V120& in);
uint32_t ConvertProfileIn(const ProfileApiHeader& header, _QUELT_WLAN_PROFILE_V120& out, ByteView in);

// `out` is the library's own list (size 4), or the wide list (size 228), which then lives in `storage`.
uint32_t ConvertProfileListOut(const ProfileApiHeader& header, ByteView& out, ByteView list, Bytes& storage);
// A failure leaves `out` as it was.
uint32_t ConvertProfileListToWide(Bytes& out, ByteView list);

// A counted array is a 32-bit count and then the names: 64 characters each, narrow (size 4) or wide (size 132).
uint32_t ConvertProfileNameArray(const ProfileApiHeader& header, Bytes& out, const CProfileNameArray& names);
uint32_t ConvertCountedNameArray(const ProfileApiHeader& header, CProfileNameArray& names, ByteView counted);
// With 32 narrow characters for a name (size 4 or 36).
uint32_t ConvertShortNameArray(const ProfileApiHeader& header, Bytes& out, const CProfileNameArray& names);

struct ProfileDataRecord {
    uint8_t opaque[88];
    uint64_t dataLength;
    uint8_t* data;
};
static_assert(sizeof(ProfileDataRecord) == 104 && offsetof(ProfileDataRecord, data) == 96);

// `out` keeps its own data block, which must have room for the data of `in`.
uint32_t ConvertDataRecord(const ProfileApiHeader& header, ProfileDataRecord* out, const ProfileDataRecord* in);
// Afterwards the two share one data block.
uint32_t CopyDataRecord(const ProfileApiHeader& header, ProfileDataRecord* out, const ProfileDataRecord* in);

// Counted lists of entries that only the library understands.
uint32_t CopyEntryList1344(const ProfileApiHeader& header, Bytes& out, ByteView list);
uint32_t CopyEntryList2668(const ProfileApiHeader& header, Bytes& out, ByteView list);

uint32_t ConvertUnsupported();

}  // namespace tarnex
