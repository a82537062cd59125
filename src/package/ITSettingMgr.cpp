#include "package/ITSettingMgr.h"

#include "suite/Settings.h"

namespace tarnex {
namespace {

// The zlib that the legacy tool was built with. Its version text is all that tells that form from the other.
constexpr char kLegacyZlibVersion[] = "1.2.1";

}  // namespace

std::string CITSettingMgr::GetWorkingFolder() {
    return ReadTextSetting(eProductFolder, MAX_PATH).value_or("") + "IT Admin";
}

bool CITSettingMgr::ReadSsoFile(const std::string& path, std::unique_ptr<CZipSso>& package) const {
    package.reset();
    DWORD status = ERROR_SUCCESS;
    try {
        const File file = File::OpenRead(path, 0);
        if (!file) return false;
        if (ReadLegacySsoFile(file, package)) return true;
        if (!file.Seek(0)) throw CFileException();
        CArchive archive(file);
        archive >> package;
        package->UnpackKovraSsoData();
        return true;
    } catch (const CArchiveException&) {
        // The file was read, and is no package.
    } catch (const CFileException& error) {
        status = error.Error();
    } catch (const std::bad_alloc&) {
        status = ERROR_NOT_ENOUGH_MEMORY;
    }
    package.reset();
    m_log->Log("ZipSso serialization error");
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

bool CITSettingMgr::ReadLegacySsoFile(const File& file, std::unique_ptr<CZipSso>& package) const {
    ZipFileHeader header;
    const auto read = file.Read(WritableBytesOf(header));
    if (!read) throw CFileException();
    if (*read < sizeof header) return false;
    if (FieldText(header.version) != kLegacyZlibVersion) {
        m_log->Log("Unknown SSO file format");
        return false;
    }
    SharedBytes packed;
    try {
        // Without its bytes, the package fails to unpack.
        if (CZipSso::CanUnpack(header.compressedLength, header.uncompressedLength)) {
            packed = CArchive(file).ReadBytes(header.compressedLength);
        }
    } catch (const CArchiveException&) {
        m_log->Log("Reading SSO file error");
        return false;
    }
    package = std::make_unique<CZipSso>();
    package->SetPackedData(kLegacyZlibVersion, header.uncompressedLength, std::move(packed));
    package->UnpackLegacySsoData();
    return true;
}

bool CITSettingMgr::WriteSsoFile(uint32_t itemMask, const std::string& path) const {
    bool written = false;
    m_log->Attempt("CITSettingMgr file accessing error:", [&] {
        // The file is touched last, so that an earlier package of this name survives a failure.
        CZipSso package;
        package.SetItemMask(itemMask);
        if (!package.CompressData()) return;
        CArchive archive;
        archive.WriteObject(package);
        if (archive.Failed()) return;
        WriteExclusiveFile(path, archive.Stored());
        written = true;
    });
    return written;
}

}  // namespace tarnex
