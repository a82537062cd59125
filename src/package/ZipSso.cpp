#include "package/ZipSso.h"

#include "package/LegacySsoPayload.h"

namespace tarnex {
namespace {

// Room for data that do not shrink, by the rule that zlib gives.
size_t CompressedBound(size_t length) { return length + length / 1000 + 13; }

}  // namespace

CZipSso& CZipSso::operator=(const CZipSso& other) {
    m_packed = other.m_packed;
    return *this;
}

void CZipSso::Serialize(CArchive& archive) {
    m_log->Attempt("CITSso serilizing:", archive, [&] {
        auto packedLength = static_cast<uint32_t>(m_packed.Size());
        archive.Transfer(m_zlibVersion);
        archive.Transfer(packedLength);
        archive.Transfer(m_unpackedLength);
        if (archive.IsStoring()) return archive.Write(m_packed.View());
        m_packed = {};
        if (packedLength == 0) return;
        if (!CanUnpack(packedLength, m_unpackedLength))
            throw CArchiveException("The package's lengths are impossible.");
        m_packed = archive.ReadBytes(packedLength);
    });
}

void CZipSso::SetPackedData(std::string_view zlibVersion, uint32_t unpackedLength, SharedBytes packed) {
    SetFieldCut(m_zlibVersion, zlibVersion);
    m_unpackedLength = unpackedLength;
    m_packed = std::move(packed);
}

std::optional<SharedBytes> CZipSso::Uncompress() {
    const auto expand = [&](ByteSpan buffer) -> std::optional<size_t> {
        uint32_t length = m_unpackedLength;
        const ByteView packed = m_packed.View();
        const int32_t status = m_zip.Uncompress(buffer.data(), &length, packed.data(), packed.size());
        if (status == CZipLibrary::kNoMemory) throw std::bad_alloc();
        if (status != CZipLibrary::kOk) return std::nullopt;
        return length;
    };
    std::optional<SharedBytes> data;
    if (CanUnpack(m_packed.Size(), m_unpackedLength)) data = SharedBytes::Make(m_unpackedLength, expand);
    if (!data) m_log->Log("UmcompressData failed!");
    return data;
}

bool CZipSso::UnpackLegacySsoData() {
    const auto payload = Uncompress();
    if (!payload) return false;
    if (const auto header = ReadRecord<LegacySsoPayload>(payload->View())) {
        const auto text = payload->Part(sizeof *header, header->settingsLength);
        const auto blob = payload->Part(sizeof *header + header->settingsLength, header->profileLength);
        if (text && blob) {
            m_content.SetFromLegacy(*text, *blob);
            return true;
        }
    }
    m_log->Log("Reading SSO file error");
    return false;
}

bool CZipSso::UnpackKovraSsoData() {
    if (m_packed.Size() == 0) {
        m_log->Log("UnpackKovraSsoData got invalid data length!");
        return false;
    }
    const auto data = Uncompress();
    if (!data) return false;

    CArchive archive(*data);
    std::unique_ptr<CKovraSso> content;
    m_log->Attempt("CKovraSso serializing:", archive, [&] { archive >> content; });
    // Part of a package would be applied with defaults in place of what the administrator chose.
    if (archive.Failed()) return false;
    m_content = *content;
    return true;
}

bool CZipSso::CompressData() {
    bool packed = false;
    m_log->Attempt("CZipSso serilizing:", [&] {
        if (!m_content.SetCurrentVersion()) return;
        CArchive archive;
        archive.WriteObject(m_content);
        packed = !archive.Failed() && Pack(archive.Stored());
    });
    return packed;
}

bool CZipSso::Pack(ByteView content) {
    const auto compress = [&](ByteSpan buffer) -> std::optional<size_t> {
        auto length = static_cast<uint32_t>(buffer.size());
        if (m_zip.Compress(buffer.data(), &length, content.data(), content.size()) != CZipLibrary::kOk)
            return std::nullopt;
        return length;
    };
    std::optional<SharedBytes> packed;
    if (content.size() <= kUnpackedLimit) packed = SharedBytes::Make(CompressedBound(content.size()), compress);
    if (!packed) {
        m_log->Log("CompressData failed!");
        return false;
    }
    std::string zlibVersion;
    m_zip.GetZlibVersion(zlibVersion);
    SetPackedData(zlibVersion, static_cast<uint32_t>(content.size()), *packed);
    return true;
}

}  // namespace tarnex
