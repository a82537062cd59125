// The thread that takes over what an administrator drops into the watched folder.
#pragma once

#include <string>

#include "common/SettingsBroadcast.h"
#include "package/DroppedFile.h"
#include "platform/File.h"

namespace tarnex {

class CItImport;

// Auto-reset; ends the thread once it is between two passes. The service's stop also cuts a pass short.
constexpr char kImportStopEvent[] = "AUTOIMPORT_PROFILEIMPORT";
// Whoever holds this mutex keeps the service from handling or deleting a file.
constexpr char kImportMutex[] = "QUELT_AUTOIMPORT_EVENT";

extern const SettingsMessage g_uImportSettingsChangedMsg;

DWORD ProfileImportThread();

// The first pass, over what was dropped while the service did not run. Files of unknown kinds stay.
void ScanImportFolder(CItImport& import, const std::string& folder, const File* log);

// Hands a file that a listing of the folder found to ImportProfile, by a name that the file calls reach: its own, else
// its short one, with its kind taken from its own. One that neither reaches is refused and deleted, or every pass
// would meet it again.
void ImportEntry(CItImport& import, const std::string& folder, const FolderEntry& entry, const File* log);

// Imports, runs or rejects one file, and deletes it. What the service's stop has kept from being applied stays, and so
// do a package that could not be read and a profile that is still being copied when the time for that is over. For an
// executable, `path` becomes that of the moved file.
void ImportProfile(CItImport& import, std::string& path, const File* log);
// The same for a file whose kind is not that of its path.
void ImportProfile(CItImport& import, std::string& path, DroppedKind kind, const File* log);

void ReportInvalidExtension(const std::string& path, const File* log);
void RefuseUnreachableFile(const std::string& folder, const FolderEntry& entry, const File* log);

}  // namespace tarnex
