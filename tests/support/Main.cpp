#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Library.h"
#include "sim/state/Profiles.h"

namespace {

using namespace tarnex;

// Gives every test the suite's registry and the simulated machine as they are in a new sandbox, and empty logs.
class FreshMachine : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override { CopyTree(kLive, kSaved); }

    void OnTestStart(const testing::TestInfo&) override {
        if (std::exchange(m_fresh, false)) return;
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kLive);
        CopyTree(kSaved, kLive);
        sim::ClearProfileStores();
        for (const char* log : {sim::kJournalFile, sim::kTraceFile}) {
            File::Open(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, TRUNCATE_EXISTING);
        }
    }

    static void CopyTree(const char* from, const char* to) {
        static CachedEntryPoint<LSTATUS WINAPI(HKEY, LPCSTR, HKEY)> s_copy("advapi32.dll", "RegCopyTreeA");
        CRegApi target;
        target.CreateKey(HKEY_LOCAL_MACHINE, to, KEY_ALL_ACCESS);
        s_copy.Get()(HKEY_LOCAL_MACHINE, from, target.Get());
    }

    static constexpr char kLive[] = "Software\\Quelt";
    static constexpr char kSaved[] = "Software\\QueltSaved";
    bool m_fresh = true;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<FreshMachine>().release());
    return RUN_ALL_TESTS();
}
