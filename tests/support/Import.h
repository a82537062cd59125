// What an administrator drops into the watched folder, and what is found there afterwards.
#pragma once

#include <algorithm>

#include "common/FolderInfo.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Package.h"
#include "sim/state/Profiles.h"
#include "tests/support/Test.h"

namespace tarnex::test {

using Names = std::vector<std::string>;

inline const std::string kWatchedFolder = std::string(sim::kProductFolder) + "AutoImport\\";
constexpr char kPendingStoreName[] = "691E52C4-EB8D-42b0-9FC3-B06162500A13.bin";

template <class Package>
std::string FileOf(const Package& package) {
    return std::string(BytesText(package.Build()));
}

inline Bytes PreLogonStore(const Names& names, uint32_t version = sim::kStoreVersion) {
    sim::ProfileStore store{version};
    for (const std::string& name : names) store.Put(sim::MakeProfileOfType(name, sim::kPreLogonType));
    return AsBytes(sim::EncodeStore(store));
}

inline Names PreLogonNames() { return sim::StoredProfileNames(PROFILE_TYPE_INTERFACE); }

// The pre-logon profiles in the last backup of the administrator store, which the backup worker makes in the folder of
// the suite's programs.
inline Names BackedUpPreLogonNames() {
    const auto backup =
        sim::ReadStoreFile(JoinPath(sim::kBinFolder, BaseNameOf(sim::AdministratorStorePath()) + ".bak"));
    Names names;
    for (const auto& profile : backup.value_or(sim::ProfileStore{}).profiles) {
        if (sim::ListOf(profile) == sim::kPreLogonType) names.push_back(FieldText(profile.szProfileName));
    }
    return names;
}

inline testing::AssertionResult NativeListBecomes(const Names& names) {
    if (Eventually([&] { return sim::NativeProfileNames() == names; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(sim::NativeProfileNames());
}

inline std::string ProfileFile(const std::string& name) {
    return sim::EncodeExportedProfile(sim::MakeProfile(name, name, "correct horse"));
}

// A program that writes its command line to the journal. Holding "Pivex" keeps it running.
inline std::string UnmarkedProgram() { return ReadFileText(std::string(sim::kBinFolder) + "Pivex.exe"); }
inline std::string MarkedProgram() { return UnmarkedProgram() + "QUELT_IT_COMPLETE"; }

inline std::string AidGroupPath() { return FolderInfo().GetWlanProfilesFolder() + "\\AidGroup.enc"; }

// Sorted, and without folders and the import log.
inline Names FilesIn(const std::string& folder) {
    Names names;
    for (const FolderEntry& entry : FindFiles(folder + "*")) {
        if (!entry.IsFolder() && entry.name != "AutoImportLog.txt") names.push_back(entry.name);
    }
    std::ranges::sort(names);
    return names;
}

inline void Drop(const std::string& name, std::string_view content) {
    // The file appears whole, however slow the machine is.
    const std::string made = ScratchFolder() + name;
    WriteFileText(made, content);
    EXPECT_TRUE(MoveFileA(made.c_str(), (kWatchedFolder + name).c_str()));
}

inline bool AwaitEmptyFolder() {
    return Eventually([] { return FilesIn(kWatchedFolder).empty(); });
}

inline std::string Applied(const std::string& name) {
    return "Successfully auto-imported IT Administrator Preferences from file " + name + ".";
}

// The import log's lines on one item of a package.
inline std::string ItemApplied(const std::string& item) { return "Applied the " + item + "."; }
inline std::string ItemFailed(const std::string& item) { return "Failed to apply the " + item + "."; }

// The import log's texts, without what precedes them on their lines.
inline Names LoggedTexts() {
    Names texts;
    const std::string log = ReadFileText(kWatchedFolder + "AutoImportLog.txt");
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != log.npos; at = end + 2) {
        const size_t text = log.find("): ", at) + 3;
        texts.push_back(log.substr(text, end - text));
    }
    return texts;
}

}  // namespace tarnex::test
