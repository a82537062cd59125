// The administrators' store, set aside while an import replaces it, across a kill at each step of the way.
#include "tests/support/Import.h"

#include "platform/Registry.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

constexpr char kAutoImportKey[] = "Software\\Quelt\\Dadavavu\\AutoImport";
constexpr char kSetAsideValue[] = "ITProfilSetAside";
constexpr char kSetAsideFileValue[] = "ITProfilSetAsideFile";

// Which of the two names a file lies at.
enum class At { Live, Aside, Neither };

struct KillPoint {
    const char* step;
    // The call that is held, after it has passed this often, when the service is killed.
    const char* held;
    DWORD passes;
    // On the way of the undo: the profile library refuses the import once.
    bool refused;
    // What the service has left then: the stage recorded, where the store it set aside lies, and the name that is
    // free for anyone.
    DWORD stage;
    At store;
    At free;
    // Whether the import's new store is the one that the next start keeps.
    bool newStoreKept;
};

const KillPoint kKillPoints[] = {
    {"before the record", "RegSetValueEx ITProfilSetAside", 0, false, 0, At::Live, At::Aside, false},
    {"after the record, before the move", "NtSetInformationFile FileRenameInformation", 0, false, 1, At::Live,
     At::Aside, false},
    {"after the move, during the import", "WifiImportItProfiles", 0, false, 1, At::Aside, At::Live, false},
    {"after the import and its check, before their record", "RegSetValueEx ITProfilSetAside", 1, false, 1, At::Aside,
     At::Neither, false},
    {"after the record of the check, before the delete", "NtSetInformationFile FileDispositionInformation", 0, false, 2,
     At::Aside, At::Neither, true},
    {"after the delete, before the record is cleared", "RegDeleteValue ITProfilSetAside", 1, false, 2, At::Neither,
     At::Aside, true},
    {"in the undo, before the put-back", "NtSetInformationFile FileRenameInformation", 1, true, 1, At::Aside,
     At::Neither, false},
    {"in the undo, after the put-back, before the record is cleared", "RegDeleteValue ITProfilSetAside", 1, true, 1,
     At::Live, At::Aside, false},
};

// What lies at the free name when the service is killed, or how the administrators left their store.
enum class Meanwhile { Nothing, UsersFile, UsersFileHeldOpen, ReadOnlyStore };
constexpr const char* kMeanwhile[] = {"nothing at the free name", "a user's file there",
                                      "a user's file there, held open", "the store read-only"};

bool HasRecord() {
    CRegApi key;
    Bytes identity;
    return key.OpenKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ) == ERROR_SUCCESS &&
           (key.QueryValue(kSetAsideValue, identity) == ERROR_SUCCESS ||
            key.QueryValue(kSetAsideFileValue, identity) == ERROR_SUCCESS);
}

class SetAsideStore : public Scenario {
protected:
    SetAsideStore() { CreateDirectoryA(kWatchedFolder.c_str(), nullptr); }

    void StartWatching() {
        const size_t before = Occurrences(TraceLog(), "Continuing to monitor");
        Start();
        ASSERT_TRUE(AwaitTrace("Continuing to monitor", before + 1));
    }

    // Kills the service at the point, with each thing that may lie at the names then, and starts it again: the store
    // is never lost nor replaced by a file that the service did not set aside, and once nobody holds its name, one
    // store lies in place and nothing is recorded.
    void KillAt(const KillPoint& point) {
        std::vector<Meanwhile> rows{Meanwhile::Nothing, Meanwhile::ReadOnlyStore};
        // A name that a file of the service's own holds is nobody else's to take.
        if (point.free != At::Neither) rows.insert(rows.end(), {Meanwhile::UsersFile, Meanwhile::UsersFileHeldOpen});
        for (const Meanwhile meanwhile : rows) {
            SCOPED_TRACE(Format("killed %s, with %s", point.step, kMeanwhile[static_cast<int>(meanwhile)]));
            ASSERT_NO_FATAL_FAILURE(KillAt(point, meanwhile));
        }
    }

    void KillAt(const KillPoint& point, Meanwhile meanwhile) {
        ASSERT_NO_FATAL_FAILURE(BeginWithTheStore(meanwhile == Meanwhile::ReadOnlyStore));
        const std::string old = ReadFileText(m_store);
        ASSERT_NO_FATAL_FAILURE(StartWatching());
        if (point.refused) sim::Fail("WifiImportItProfiles", 5, 1);
        const std::string held = std::string("held ") + point.held;
        const size_t before = Occurrences(JournalLog(), held);
        sim::Hold(point.held, point.passes);
        Drop("a.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"New"})}));
        ASSERT_TRUE(AwaitJournal(held, before + 1));

        EXPECT_EQ(ReadMachineDword(kAutoImportKey, kSetAsideValue).value_or(0), point.stage);
        const std::string& storeAt = point.store == At::Live ? m_store : m_aside;
        if (point.store != At::Neither) {
            ASSERT_TRUE(ReadFileText(storeAt) == old);
        }
        const std::string kept = point.newStoreKept ? ReadFileText(m_store) : old;
        const std::string& free = point.free == At::Live ? m_store : m_aside;
        File theirs;
        if (meanwhile == Meanwhile::UsersFile || meanwhile == Meanwhile::UsersFileHeldOpen) {
            ASSERT_FALSE(PathExists(free));
            WriteFileText(free, m_theirs);
            ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(free));
            if (meanwhile == Meanwhile::UsersFileHeldOpen) {
                theirs = File::Open(free, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
                ASSERT_TRUE(theirs);
            }
        }
        ASSERT_NO_FATAL_FAILURE(Kill());
        sim::Mend(point.held);
        sim::Mend("WifiImportItProfiles");
        ASSERT_TRUE(DeleteFileA((kWatchedFolder + "a.sso").c_str()));

        ASSERT_NO_FATAL_FAILURE(StartWatching());
        if (theirs && point.free == At::Live) {
            // Their file keeps the name; the store waits for it, recorded.
            EXPECT_TRUE(ReadFileText(m_aside) == old);
            EXPECT_EQ(ReadMachineDword(kAutoImportKey, kSetAsideValue), 1u);
            EXPECT_TRUE(ReadFileText(m_store) == m_theirs);
            theirs.Close();
            Stop();
            ASSERT_NO_FATAL_FAILURE(StartWatching());
        }
        EXPECT_TRUE(ReadFileText(m_store) == kept);
        EXPECT_FALSE(HasRecord());
        // Nothing of the service's own stays at the set-aside name.
        EXPECT_FALSE(ReadFileText(m_aside) == old || ReadFileText(m_aside) == kept);
        if (meanwhile == Meanwhile::ReadOnlyStore && !point.newStoreKept) {
            EXPECT_TRUE(GetFileAttributesA(m_store.c_str()) & FILE_ATTRIBUTE_READONLY);
        }
        theirs.Close();

        // And the next import takes its place.
        Drop("b.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"Next"})}));
        EXPECT_TRUE(AwaitEmptyFolder());
        EXPECT_EQ(PreLogonNames(), Names{"Next"});
        EXPECT_FALSE(HasRecord());
        Stop();
    }

    // The machine's store holds one pre-logon profile, and nothing else lies beside it.
    void BeginWithTheStore(bool readOnly) {
        for (const FolderEntry& entry : FindFiles(FolderOf(m_store) + "*")) {
            if (entry.IsFolder()) continue;
            const std::string path = FolderOf(m_store) + entry.name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(DeleteFileA(path.c_str())) << path;
        }
        ASSERT_FALSE(HasRecord());
        ASSERT_TRUE(sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType)));
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesA(m_store.c_str(), FILE_ATTRIBUTE_READONLY));
        }
    }

    const std::string m_store = sim::AdministratorStorePath();
    const std::string m_aside = m_store + ".old";
    const std::string m_theirs{BytesText(PreLogonStore({"Theirs"}))};
};

TEST_F(SetAsideStore, KillBeforeTheRecord) { KillAt(kKillPoints[0]); }
TEST_F(SetAsideStore, KillAfterTheRecordBeforeTheMove) { KillAt(kKillPoints[1]); }
TEST_F(SetAsideStore, KillDuringTheImport) { KillAt(kKillPoints[2]); }
TEST_F(SetAsideStore, KillAfterTheImportBeforeTheRecordOfItsCheck) { KillAt(kKillPoints[3]); }
TEST_F(SetAsideStore, KillAfterTheRecordOfTheCheckBeforeTheDelete) { KillAt(kKillPoints[4]); }
TEST_F(SetAsideStore, KillAfterTheDeleteBeforeTheRecordIsCleared) { KillAt(kKillPoints[5]); }
TEST_F(SetAsideStore, KillInTheUndoBeforeThePutBack) { KillAt(kKillPoints[6]); }
TEST_F(SetAsideStore, KillInTheUndoAfterThePutBackBeforeTheRecordIsCleared) { KillAt(kKillPoints[7]); }

}  // namespace
}  // namespace tarnex::test
