/*
 * Runs the program with its registration words and checks the exit code, the class entries and the
 * service entry that each word leaves behind. One table of class values is compared as a whole,
 * either present with their texts or absent. Other tests start the service itself, to show that it
 * runs with odd AppID values and can be registered again while running, and that a registration
 * begun during a slow stop waits for the end of that stop. Refusals and held calls are set just
 * before the step they are meant for, because the order decides which call meets them.
 */
#include <algorithm>

#include "platform/Text.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

// Objects at namespace scope in one source file are initialised from top to bottom, and the table
// below joins these strings into its keys, so they have to stand above it.
const std::string kAppId = "{E7DCA9D7-1577-45DA-BF99-8BD6184ACF99}";
const std::string kClass = "{E28EE682-E406-4254-8CEB-736616138E89}";
const std::string kLibrary = "{222456BE-755F-4859-B547-FC366F22CB82}";
// The quotes keep the space in the path from splitting the command line, and they are part of what
// LocalServer32 and ImagePath are expected to hold.
const std::string kQuotedProgram = "\"C:\\Program Files\\Quelt\\WiFi\\bin\\Tarnex.exe\"";
const char kServiceKey[] = "System\\CurrentControlSet\\Services\\Tarnex";

const struct {
    std::string key, name, text;
} kClassValues[] = {
    {"AppID\\" + kAppId, "", "Tarnex"},
    {"AppID\\Tarnex.EXE", "AppID", kAppId},
    {"Tarnex.CTarnexine.1", "", "CTarnexine Class"},
    {"Tarnex.CTarnexine.1\\CLSID", "", kClass},
    {"Tarnex.CTarnexine\\CLSID", "", kClass},
    {"Tarnex.CTarnexine\\CurVer", "", "Tarnex.CTarnexine.1"},
    {"CLSID\\" + kClass, "AppID", kAppId},
    {"CLSID\\" + kClass + "\\ProgID", "", "Tarnex.CTarnexine.1"},
    {"CLSID\\" + kClass + "\\VersionIndependentProgID", "", "Tarnex.CTarnexine"},
    {"CLSID\\" + kClass + "\\LocalServer32", "", kQuotedProgram},
    {"CLSID\\" + kClass + "\\TypeLib", "", kLibrary},
    {"TypeLib\\" + kLibrary + "\\1.0", "", "Tarnex 1.0 Type Library"},
    {"Interface\\{C034ED2D-79E9-4B95-BFC1-29F745B2E5A7}", "", "ICTarnexine"},
};

class Registration : public Scenario {
protected:
    static DWORD Tarnex(const std::string& word) { return RunProgram(kQuotedProgram + " " + word); }

    static std::optional<std::string> ClassesValue(const std::string& key, const std::string& name) {
        return ReadMachineText("Software\\Classes\\" + key, name);
    }

    static void ExpectClasses(bool registered) {
        for (const auto& [key, name, text] : kClassValues) {
            EXPECT_EQ(ClassesValue(key, name), registered ? std::optional(text) : std::nullopt) << key;
        }
    }

    // SERVICE_STOPPED is 1, so a service that exists but does not run still counts as installed.
    static bool Installed() { return ServiceState() != 0; }

    // Through the control manager's list, since an open handle of the service would keep its deletion from finishing.
    static std::optional<SERVICE_STATUS_PROCESS> ListedStatus() {
        const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
        // A list that does not fit in these 64 KB makes the call fail, which gives the same empty
        // result as a service that is not listed.
        std::vector<uint8_t> buffer(64 * 1024);
        DWORD needed = 0, count = 0, resume = 0;
        if (!EnumServicesStatusExA(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr)) {
            return std::nullopt;
        }
        const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (EqualsNoCase(services[i].lpServiceName, "Tarnex")) return services[i].ServiceStatusProcess;
        }
        return std::nullopt;
    }
};

TEST_F(Registration, EachCommandWordLeavesItsOwnState) {
    ASSERT_EQ(Tarnex("/UnregServer"), 0u);
    ExpectClasses(false);
    EXPECT_FALSE(Installed());
    EXPECT_EQ(Tarnex("/UnregServer"), 0u);
    EXPECT_EQ(Tarnex(""), DWORD{ERROR_FILE_NOT_FOUND});

    ASSERT_EQ(Tarnex("/Service"), 0u);
    ExpectClasses(true);
    EXPECT_EQ(ClassesValue("AppID\\" + kAppId, "LocalService"), "Tarnex");
    EXPECT_EQ(ClassesValue("AppID\\" + kAppId, "ServiceParameters"), "-Service");
    EXPECT_EQ(ReadMachineText(kServiceKey, "ImagePath"), kQuotedProgram);
    EXPECT_EQ(ReadMachineText(kServiceKey, "ObjectName"), "LocalSystem");
    EXPECT_EQ(ReadMachineText(kServiceKey, "DisplayName"), "Quelt(R) Marlox/Dadavavu Event Log");
    // A hex escape takes in every hex digit that follows it; the space after AE ends this one.
    EXPECT_EQ(ReadMachineText(kServiceKey, "Description"),
              "Manages the event trace messages for all the Quelt\xAE Marlox/Dadavavu Software components.");
    EXPECT_EQ(ReadMachineDword(kServiceKey, "Start"), DWORD{SERVICE_AUTO_START});
    EXPECT_EQ(ReadMachineDword(kServiceKey, "Type"), DWORD{SERVICE_WIN32_OWN_PROCESS});

    // Registering as a plain server undoes the service registration: the LocalService value and
    // the service entry both go. The word is also accepted with a dash and in lower case.
    ASSERT_EQ(Tarnex("-regserver"), 0u);
    ExpectClasses(true);
    EXPECT_FALSE(ClassesValue("AppID\\" + kAppId, "LocalService"));
    EXPECT_FALSE(Installed());
}

TEST_F(Registration, ALocalServiceValueOfAnyTypeOrLengthMakesItAService) {
    CRegApi appId;
    ASSERT_EQ(appId.OpenKey(HKEY_CLASSES_ROOT, "AppID\\" + kAppId, KEY_WRITE), ERROR_SUCCESS);
    ASSERT_EQ(appId.SetValue("LocalService", DWORD{1}), ERROR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Start());
    Stop();

    // 300 characters and the terminator are more than any buffer for a service name.
    ASSERT_EQ(appId.SetValue("LocalService", std::string(300, 'T')), ERROR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Start());
}

TEST_F(Registration, RegisteringOverARunningServiceLeavesOneThatStarts) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Taken out of m_service so that the end of the old process can be awaited by itself, apart
    // from the one started below.
    const Process old = std::move(m_service);
    ASSERT_EQ(Tarnex("/Service"), 0u);
    EXPECT_TRUE(old.Wait(kPatienceMs));
    BeginStart();
}

TEST_F(Registration, ALongStopReportsEachStepAndRegisteringWaitsForItsEnd) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The alert worker, the queue-reset worker and the event-log monitor each hang in a call. The stop then takes
    // more than a minute, which is what their time-outs add up to.
    ASSERT_TRUE(AwaitJournal("ServiceAlerts"));
    sim::Hold("ServiceAlerts");
    // The one refused reset traces a failure, which raises the alert that drives the alert worker
    // into its held call. DeleteAllEvents is held only after that, since here it has to return
    // with its failure.
    sim::Fail("DeleteAllEvents", E_FAIL, 1);
    ResetQueue();
    ASSERT_TRUE(AwaitJournal("held ServiceAlerts"));
    sim::Hold("DeleteAllEvents");
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    ASSERT_TRUE(AwaitJournal("held DeleteAllEvents"));
    sim::Hold("ReadEventLog");
    ASSERT_TRUE(AwaitJournal("held ReadEventLog"));

    const Process service = std::move(m_service);
    BeginStop();
    const Process registering = Process::Start({.commandLine = kQuotedProgram + " /Service"});
    std::vector<std::pair<DWORD, DWORD>> progress;  // check point and wait hint, as they change
    std::optional<SERVICE_STATUS_PROCESS> status;
    // The wait of 50 ms both paces the polling and ends it once the registering is done. The loop
    // also ends when the service is no longer listed or has left the pending state. An entry is
    // added only when the check point changes: 1, 1, 2 gives two entries.
    while (!registering.Wait(50) && (status = ListedStatus()) && status->dwCurrentState == SERVICE_STOP_PENDING) {
        if (progress.empty() || progress.back().first != status->dwCheckPoint)
            progress.emplace_back(status->dwCheckPoint, status->dwWaitHint);
    }
    ASSERT_TRUE(registering.Wait(3 * 60000));
    EXPECT_EQ(registering.ExitCode(), 0u);
    EXPECT_TRUE(service.Wait(kPatienceMs));
    EXPECT_TRUE(Installed());

    // A step that waits 30 s says so; every step raises the check point.
    EXPECT_GE(progress.size(), 3u) << testing::PrintToString(progress);
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_GT(progress[i].second, 0u) << i;
        if (i > 0) {
            EXPECT_GT(progress[i].first, progress[i - 1].first) << i;
        }
    }
    EXPECT_TRUE(std::ranges::any_of(progress, [](const auto& step) { return step.second > 30000; }));
    for (const char* call : {"ServiceAlerts", "DeleteAllEvents", "ReadEventLog"}) sim::Mend(call);
}

TEST_F(Registration, AnEntryThatCannotBeMadeOrRemovedFailsTheCommand) {
    sim::Fail("DeleteService", ERROR_ACCESS_DENIED, 1);
    // The exit code is the Win32 error as an HRESULT: 5 becomes 0x80070005, and 1055, which is
    // 0x41F, becomes 0x8007041F below.
    EXPECT_EQ(Tarnex("/UnregServer"), 0x80070005);
    EXPECT_TRUE(Installed());

    sim::Fail("CreateService", ERROR_SERVICE_DATABASE_LOCKED);
    EXPECT_EQ(Tarnex("/Service"), 0x8007041F);
    // The entry was still there after the refused deletion, so it is the registering that removed
    // it before the refused creation.
    EXPECT_FALSE(Installed());
}

}  // namespace
}  // namespace tarnex::test
