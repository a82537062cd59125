#include "package/UnpackItPackage.h"

#include "common/FolderInfo.h"
#include "common/Folders.h"
#include "common/Trace.h"
#include "package/AutoImport.h"
#include "package/DroppedFile.h"
#include "package/ImportLog.h"
#include "package/LegacySsoPayload.h"
#include "package/TemporaryFile.h"
#include "package/ZipSso.h"
#include "platform/Path.h"
#include "suite/ProfileStore.h"

namespace tarnex {
namespace {

// Nothing when the package cannot be expanded.
std::optional<Bytes> Expand(const char* path) {
    std::string name = WorkingFolder().value_or("");
    if (name.empty() || !MakeGuidTempFileName(name, "bin")) return std::nullopt;
    TemporaryFile unpacked(name);
    if (!unpacked.Fill({}) || CZipLibrary().UncompressFile(path, unpacked.Path()) != CZipLibrary::kOk) {
        TraceMessage(
            kReportLevel, kMsgUncompressFailed,
            Format("Failed to auto-import IT Administrator Preferences %s. Uncompress failed.", FileNameOf(path)));
        return std::nullopt;
    }
    return File::OpenRead(name).ReadToEnd(CZipSso::kUnpackedLimit).value_or(Bytes());
}

bool ReportCorrupt(const char* path) {
    TraceMessage(
        kReportLevel, kMsgPackageCorrupt,
        Format("Failed to auto-import IT Administrator Preferences %s. File may be corrupt.", FileNameOf(path)));
    return false;
}

bool InstallSettings(const TemporaryFile& file) {
    std::string ini;
    if (!ItSettingsIniExists(ini) || !CopyFileA(file.Path(), ini.c_str(), FALSE)) return false;
    BroadcastSettingChange(g_uImportSettingsChangedMsg, eAllSettings);
    return true;
}

bool InstallProfiles(const TemporaryFile& file) {
    const ProfileStoreGroup store;
    return store && WifiImportItProfiles(file.Path(), 1) == kCardexOk;
}

}  // namespace

bool MakeGuidTempFileName(std::string& name, const char* extension) {
    return CITProfileData::CreateGUIDFile(name, extension);
}

bool ItSettingsIniExists(std::string& path) {
    path = FolderInfo().GetItSettingsIniPath();
    return FileExists(path);
}

bool UnpackItPackage(const char* path) {
    if (!path || !FileExists(path)) return false;
    const auto content = Expand(path);
    if (!content) return false;
    const auto header = ReadRecord<LegacySsoPayload>(*content);
    if (!header) return ReportCorrupt(path);
    if (header->kind == LegacySsoPayload::eNothing || header->kind > LegacySsoPayload::eBoth) return true;

    const ByteView rest = ByteView(*content).subspan(sizeof *header);
    if (uint64_t{header->settingsLength} + header->profileLength > rest.size()) return ReportCorrupt(path);

    std::optional<TemporaryFile> settings, profiles;
    if (header->kind != LegacySsoPayload::eProfilesOnly &&
        !settings.emplace(InWorkingFolder("ItSttngs.ini")).Fill(rest.first(header->settingsLength))) {
        return ReportCorrupt(path);
    }
    if (header->kind != LegacySsoPayload::eSettingsOnly &&
        !profiles.emplace(InWorkingFolder(kTempStoreName))
             .Fill(rest.subspan(header->settingsLength, header->profileLength))) {
        return ReportCorrupt(path);
    }
    return (!settings || InstallSettings(*settings)) && (!profiles || InstallProfiles(*profiles));
}

}  // namespace tarnex
