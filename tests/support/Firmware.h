// What the tests of the profile synchronisation look at.
#pragma once

#include "firmware/KD6Log.h"
#include "firmware/KD6Util.h"
#include "platform/Text.h"
#include "sim/state/Firmware.h"
#include "sim/state/Profiles.h"
#include "tests/support/Test.h"

namespace tarnex::test {

constexpr char kStoreFile[] = "C:\\Program Files\\Quelt\\WiFi\\bin\\KD6.dat";

// Lines of the debug log.
constexpr char kPassEnded[] = "KD6Eng : KD6Eng - Evt_Stage";
constexpr char kMaintained[] = "bMaintenanceOnly --> Exit";
constexpr char kListening[] = "KD6ListeningThread() Waiting";

inline std::string DebugLog() { return ReadFileText(kSyncLogPath); }

inline testing::AssertionResult AwaitDebugLog(const std::string& text, size_t times = 1) {
    if (Eventually([&] { return Occurrences(DebugLog(), text) >= times; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the debug log lacks \"" << text << "\":\n" << DebugLog();
}

// Does something and waits for one more of this line in the debug log.
inline void Until(const std::string& line, const std::function<void()>& action) {
    const size_t before = Occurrences(DebugLog(), line);
    action();
    ASSERT_TRUE(AwaitDebugLog(line, before + 1));
}

// The names in one list of KD6.dat, newest first, each with a blank behind it.
inline std::string StoredNames(KD6ProfileKind kind) {
    const auto lists = ReadRecord<KD6ProfileListPair>(TextBytes(ReadFileText(kStoreFile)));
    if (!lists) return "";
    const KD6ProfileList& list = kind == eAdminProfiles ? lists->admin : lists->user;
    std::string names;
    for (int32_t i = 0; i < list.count; ++i) names += FieldText(list.entries[i].name) + " ";
    return names;
}

inline sim::Profile UserProfile(const std::string& name, const std::string& passPhrase = "open sesame") {
    return sim::MakeProfile(name, "net", passPhrase);
}

inline sim::Profile AdminProfile(const std::string& name, const std::string& passPhrase = "open sesame") {
    sim::Profile profile = UserProfile(name, passPhrase);
    profile.dwProfileType = sim::kPostLogonType;
    return profile;
}

}  // namespace tarnex::test
