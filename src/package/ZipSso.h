#pragma once

#include <optional>
#include <string_view>

#include "package/KovraSso.h"
#include "security/ZipLibrary.h"

namespace tarnex {

// A package as its file holds it, compressed, and the content that is unpacked from that.
class CZipSso : public CObject {
public:
    static const CRuntimeClass s_class;

    // No package unpacks to more.
    static constexpr uint32_t kUnpackedLimit = 256 << 20;
    // Ask before allocating either length.
    static constexpr bool CanUnpack(uint64_t packedLength, uint64_t unpackedLength) {
        return unpackedLength <= kUnpackedLimit && CZipLibrary::CanYield(packedLength, unpackedLength);
    }

    CZipSso() = default;
    // A copy takes the compressed bytes and nothing else.
    CZipSso(const CZipSso& other) : CObject(), m_packed(other.m_packed) {}
    CZipSso& operator=(const CZipSso& other);

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;

    void SetPackedData(std::string_view zlibVersion, uint32_t unpackedLength, SharedBytes packed);

    // Damaged data give false and leave the package without any content. Lack of memory is thrown.
    bool UnpackLegacySsoData();
    bool UnpackKovraSsoData();

    // Gathers the items of the mask from the machine, and packs them.
    void SetItemMask(uint32_t mask) { m_content.GetItSso().SetItemMask(mask); }
    bool CompressData();

    CKovraSso& GetKovraSso() { return m_content; }

private:
    std::optional<SharedBytes> Uncompress();
    bool Pack(ByteView content);

    char m_zlibVersion[10] = {};
    uint32_t m_unpackedLength = 0;
    SharedBytes m_packed;
    CKovraSso m_content;
    CZipLibrary m_zip;
    CEventLog* const m_log = CEventLog::GetInstance();
};

}  // namespace tarnex
