#include "security/ProfileConversions.h"

#include <new>

#include "platform/Text.h"
#include "security/RecordField.h"

namespace tarnex {
namespace {

struct FieldPair {
    RecordField narrow;
    RecordField wide;
};

// clang-format off
#define BOTH(name) {PROFILE_FIELD(name), RECORD_FIELD(QUELT_WLAN_PROFILE_W, name)}
#define KEY(name) {PROFILE_FIELD(name).AsRaw(), RECORD_FIELD(QUELT_WLAN_PROFILE_W, name)}
constexpr FieldPair kSharedFields[] = {
    BOTH(dwOpaque0), BOTH(szProfileName), BOTH(szESSID), BOTH(MandatoryAp), BOTH(szOpaque121), BOTH(eOpMode),
    BOTH(usOpaque148), BOTH(eAuthMode), BOTH(CiscoFeatures), BOTH(eAlgorithm), BOTH(usKeyID), KEY(WepExtra),
    BOTH(dwOpaque196), BOTH(dwProfileType), BOTH(Dot1xCredMode), BOTH(dwOpaque208), BOTH(dwCertSource),
    BOTH(bDot1xEnabled), BOTH(Dot1xAlgorithm), BOTH(Dot1xUsername), BOTH(Dot1xPassword), BOTH(Dot1xClientCert),
    BOTH(Dot1xClientCertLength), BOTH(Dot1xCACert), BOTH(Dot1xCACertLength), BOTH(Dot1xIntermCertAllowed),
    BOTH(Dot1xServerName), BOTH(Dot1xSubDomainAllowed), BOTH(Dot1xTunAlgorithm), BOTH(Dot1xRoamingUsername),
    BOTH(sPskUserAlgorithm), BOTH(Psk), BOTH(PskPassphrase), BOTH(CertCredName), BOTH(CertCredText1),
    BOTH(CertCredHash), BOTH(CertCredHashLength), BOTH(CertCredText2), BOTH(EapText1864), BOTH(Kind7Text65),
    BOTH(Kind7Text129), BOTH(Kind7Id), BOTH(Kind7Value0), BOTH(Kind7Value1), BOTH(Kind7Value2), BOTH(Kind7InnerKind),
    BOTH(Kind7Text64), BOTH(Kind7Value3), BOTH(Kind7Value4), BOTH(bDhcpEnabled), BOTH(StaticIp), BOTH(SubnetMask),
    BOTH(GatewayIp), BOTH(AutoDnsEnabled), BOTH(PrimaryDns), BOTH(SecondaryDns), BOTH(dwOptions), BOTH(Description),
    BOTH(Password), BOTH(Importable), BOTH(Stealth), BOTH(eUserAlgorithm), KEY(Wep1), KEY(Wep2), KEY(Wep3), KEY(Wep4),
    BOTH(WepRaw1), BOTH(WepRaw2), BOTH(WepRaw3), BOTH(WepRaw4), BOTH(dwOpaque3220), BOTH(dwOpaque3224),
    BOTH(szOpaque3228), BOTH(Domain), BOTH(Reserved), BOTH(SecretFieldLengths), BOTH(dwOpaque3380), BOTH(dwOpaque3384),
    BOTH(szConnectionApp),
};
#undef KEY
#undef BOTH
// clang-format on

constexpr RecordField kVpnFields[] = {PROFILE_FIELD(UseVpn), PROFILE_FIELD(VpnClient), PROFILE_FIELD(VpnProfile)};

// What dwOpaque3648 is in a profile that comes from a layout without it.
constexpr uint32_t kOpaque3648Default = 3;

constexpr size_t kCountSize = sizeof(uint32_t);

constexpr size_t kWideListEntrySize = 224;
constexpr uint32_t kWideListSize = kCountSize + kWideListEntrySize;
constexpr FieldPair kListEntryFields[] = {
    {{0, 64, FieldForm::Text}, {0, 128, FieldForm::WideText}},
    {{64, 33, FieldForm::Text}, {128, 33, FieldForm::Text}},
    {{97, 20, FieldForm::Text}, {161, 20, FieldForm::Text}},
    {{120, 40, FieldForm::Raw}, {184, 40, FieldForm::Raw}},
};

constexpr size_t kNameSize = 64;
constexpr size_t kShortNameSize = 32;
constexpr size_t kWideNameSize = kNameSize * sizeof(wchar_t);

void CopyNarrowFields(QUELT_WLAN_PROFILE& out, const QUELT_WLAN_PROFILE& in) {
    for (const auto& field : kSharedFields) CopyField(WritableBytesOf(out), field.narrow, BytesOf(in), field.narrow);
    for (const auto& field : kVpnFields) CopyField(WritableBytesOf(out), field, BytesOf(in), field);
}

bool Names(const ProfileApiHeader& header, size_t size) {
    return header.ApiVersion <= kProfileApiVersion && header.StructSize == size;
}

bool NamesOldLayout(const ProfileApiHeader& header) {
    return header.ApiVersion < kProfileApiVersion && header.StructSize == sizeof(QUELT_WLAN_PROFILE);
}

void CopyProfile(_QUELT_WLAN_PROFILE_V120& out, const _QUELT_WLAN_PROFILE_V120& in) { out = in; }

// A caller's bytes need not be aligned, so both directions go through a record of our own.
template <class Record>
uint32_t WriteAs(void (&convert)(Record&, const _QUELT_WLAN_PROFILE_V120&), ByteSpan out,
                 const _QUELT_WLAN_PROFILE_V120& in) {
    if (out.size() < sizeof(Record)) return kProfileCopyFailed;
    Record record;
    const WipeOnExit wipe(record);
    convert(record, in);
    std::memcpy(out.data(), &record, sizeof record);
    return kCardexOk;
}

template <class Record>
uint32_t ReadAs(void (&convert)(_QUELT_WLAN_PROFILE_V120&, const Record&), _QUELT_WLAN_PROFILE_V120& out, ByteView in) {
    if (in.size() < sizeof(Record)) return kProfileCopyFailed;
    Record record;
    const WipeOnExit wipe(record);
    std::memcpy(&record, in.data(), sizeof record);
    convert(out, record);
    return kCardexOk;
}

// The count of a list that really holds that many entries.
std::optional<uint32_t> CountOf(ByteView list, size_t entrySize) {
    const auto count = ReadRecord<uint32_t>(list);
    if (!count || *count > (list.size() - kCountSize) / entrySize) return std::nullopt;
    return count;
}

template <class Byte>
std::span<Byte> EntryOf(std::span<Byte> list, uint32_t index, size_t entrySize) {
    return list.subspan(kCountSize + index * entrySize, entrySize);
}

// Callers size a list as its declared structure, which may hold one entry already, plus all the entries.
template <class Fill>
uint32_t BuildList(Bytes& out, size_t structSize, uint32_t count, size_t entrySize, Fill fill) try {
    const size_t size = structSize + count * entrySize;
    if (size > UINT32_MAX) return kProfileNoMemory;
    Bytes list(size);
    std::memcpy(list.data(), &count, sizeof count);
    for (uint32_t i = 0; i < count; ++i) fill(EntryOf(ByteSpan(list), i, entrySize), i);
    out = std::move(list);
    return kCardexOk;
} catch (const std::bad_alloc&) {
    return kProfileNoMemory;
}

uint32_t BuildNameArray(Bytes& out, size_t structSize, const CProfileNameArray& names, size_t entrySize) {
    return BuildList(out, structSize, names.Size(), entrySize, [&](ByteSpan entry, uint32_t i) {
        const char* name = names.GetAt(i);
        if (!name) return;
        if (entrySize == kWideNameSize) {
            SetFieldCut(entry, ToWide(name, CP_THREAD_ACP));
        } else {
            SetFieldCut(entry, name);
        }
    });
}

uint32_t CopyEntryList(const ProfileApiHeader& header, Bytes& out, ByteView list, size_t entrySize) {
    if (!Names(header, kCountSize)) return kProfileBadHeader;
    if (!list.data()) return kProfileNullPointer;
    const auto count = CountOf(list, entrySize);
    if (!count) return kProfileCopyFailed;
    return BuildList(out, kCountSize, *count, entrySize, [&](ByteSpan entry, uint32_t i) {
        std::ranges::copy(EntryOf(list, i, entrySize), entry.begin());
    });
}

}  // namespace

void ConvertProfileToOldLayout(QUELT_WLAN_PROFILE& out, const _QUELT_WLAN_PROFILE_V120& in) {
    out = {};
    CopyNarrowFields(out, in);
}

void ConvertProfileFromOldLayout(_QUELT_WLAN_PROFILE_V120& out, const QUELT_WLAN_PROFILE& in) {
    out = {};
    CopyNarrowFields(out, in);
    out.dwOpaque3648 = kOpaque3648Default;
}

void ConvertProfileToWide(QUELT_WLAN_PROFILE_W& out, const _QUELT_WLAN_PROFILE_V120& in) {
    out = {};
    for (const auto& field : kSharedFields) CopyField(WritableBytesOf(out), field.wide, BytesOf(in), field.narrow);
}

void ConvertProfileFromWide(_QUELT_WLAN_PROFILE_V120& out, const QUELT_WLAN_PROFILE_W& in) {
    out = {};
    for (const auto& field : kSharedFields) CopyField(WritableBytesOf(out), field.narrow, BytesOf(in), field.wide);
    out.dwOpaque3648 = kOpaque3648Default;
}

uint32_t ConvertProfileOut(const ProfileApiHeader& header, ByteSpan out, const _QUELT_WLAN_PROFILE_V120& in) {
    if (Names(header, sizeof in)) return WriteAs(CopyProfile, out, in);
    if (Names(header, sizeof(QUELT_WLAN_PROFILE_W))) return WriteAs(ConvertProfileToWide, out, in);
    if (NamesOldLayout(header)) return WriteAs(ConvertProfileToOldLayout, out, in);
    return kProfileBadHeader;
}

uint32_t ConvertProfileIn(const ProfileApiHeader& header, _QUELT_WLAN_PROFILE_V120& out, ByteView in) {
    if (Names(header, sizeof out)) return ReadAs(CopyProfile, out, in);
    if (Names(header, sizeof(QUELT_WLAN_PROFILE_W))) return ReadAs(ConvertProfileFromWide, out, in);
    if (NamesOldLayout(header)) return ReadAs(ConvertProfileFromOldLayout, out, in);
    return kProfileBadHeader;
}

uint32_t ConvertProfileListOut(const ProfileApiHeader& header, ByteView& out, ByteView list, Bytes& storage) {
    if (Names(header, sizeof(PreferredProfileList))) {
        out = list;
        return kCardexOk;
    }
    if (!Names(header, kWideListSize)) return kProfileBadHeader;
    const uint32_t result = ConvertProfileListToWide(storage, list);
    if (result == kCardexOk) out = storage;
    return result;
}

uint32_t ConvertProfileListToWide(Bytes& out, ByteView list) {
    if (!list.data()) return kProfileNullPointer;
    const auto count = CountOf(list, sizeof(PreferredProfileEntry));
    if (!count) return kProfileCopyFailed;
    return BuildList(out, kWideListSize, *count, kWideListEntrySize, [&](ByteSpan entry, uint32_t i) {
        const ByteView narrow = EntryOf(list, i, sizeof(PreferredProfileEntry));
        for (const auto& field : kListEntryFields) CopyField(entry, field.wide, narrow, field.narrow);
    });
}

uint32_t ConvertProfileNameArray(const ProfileApiHeader& header, Bytes& out, const CProfileNameArray& names) {
    const bool wide = Names(header, kCountSize + kWideNameSize);
    if (!wide && !Names(header, kCountSize)) return kProfileBadHeader;
    return BuildNameArray(out, header.StructSize, names, wide ? kWideNameSize : kNameSize);
}

uint32_t ConvertCountedNameArray(const ProfileApiHeader& header, CProfileNameArray& names, ByteView counted) {
    const bool wide = Names(header, kCountSize + kWideNameSize);
    if (!wide && !Names(header, kCountSize)) return kProfileBadHeader;
    if (!counted.data()) return kProfileNullPointer;
    const size_t entrySize = wide ? kWideNameSize : kNameSize;
    const auto count = CountOf(counted, entrySize);
    if (!count) return kProfileCopyFailed;

    for (uint32_t i = 0; i < *count; ++i) {
        const ByteView entry = EntryOf(counted, i, entrySize);
        const std::string name = wide ? ToAnsi(WideFieldText(entry), CP_THREAD_ACP) : std::string(FieldView(entry));
        // Cut short, a name would be that of another profile.
        if (name.size() < kNameSize) names.Add(name.c_str());
    }
    return kCardexOk;
}

uint32_t ConvertShortNameArray(const ProfileApiHeader& header, Bytes& out, const CProfileNameArray& names) {
    if (!Names(header, kCountSize) && !Names(header, kCountSize + kShortNameSize)) return kProfileBadHeader;
    return BuildNameArray(out, header.StructSize, names, kShortNameSize);
}

uint32_t ConvertDataRecord(const ProfileApiHeader& header, ProfileDataRecord* out, const ProfileDataRecord* in) {
    if (!Names(header, sizeof *in)) return kProfileBadHeader;
    if (!out || !in) return kProfileNullPointer;
    uint8_t* const block = out->data;
    if (block && in->data) std::memmove(block, in->data, in->dataLength);
    *out = *in;
    out->data = block;
    return kCardexOk;
}

uint32_t CopyDataRecord(const ProfileApiHeader& header, ProfileDataRecord* out, const ProfileDataRecord* in) {
    if (!Names(header, sizeof *in)) return kProfileBadHeader;
    if (!out || !in) return kProfileCopyFailed;
    *out = *in;
    return kCardexOk;
}

uint32_t CopyEntryList1344(const ProfileApiHeader& header, Bytes& out, ByteView list) {
    return CopyEntryList(header, out, list, 1344);
}

uint32_t CopyEntryList2668(const ProfileApiHeader& header, Bytes& out, ByteView list) {
    return CopyEntryList(header, out, list, 2668);
}

uint32_t ConvertUnsupported() { return kCardexCorrupt; }

}  // namespace tarnex
