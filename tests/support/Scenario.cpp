#include "tests/support/Scenario.h"

#include <shlobj.h>

#include "platform/Com.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tarnex::test {
namespace {

ServiceHandle OpenTarnex() {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    return ServiceHandle(OpenServiceA(manager.Get(), "Tarnex", SERVICE_ALL_ACCESS));
}

}  // namespace

std::string ServiceProgram() { return std::string(sim::kBinFolder) + "Tarnex.exe"; }

void Scenario::TearDown() {
    if (m_service) Stop();
}

SERVICE_STATUS_PROCESS Scenario::ServiceStatus() {
    SERVICE_STATUS_PROCESS status{};
    DWORD size = 0;
    QueryServiceStatusEx(OpenTarnex().Get(), SC_STATUS_PROCESS_INFO, WritableBytesOf(status).data(), sizeof status,
                         &size);
    return status;
}

void Scenario::BeginStart() {
    // The control manager takes a moment to forget the process that ran before.
    ASSERT_TRUE(Eventually([] { return StartServiceA(OpenTarnex().Get(), 0, nullptr); })) << GetLastError();
    ASSERT_TRUE(Eventually([] { return ServiceState() == SERVICE_RUNNING; }));
    m_service = Process::Open(ServiceStatus().dwProcessId, PROCESS_ALL_ACCESS);
    ASSERT_TRUE(m_service);
}

void Scenario::Start() {
    ASSERT_NO_FATAL_FAILURE(BeginStart());
    AwaitMessageLoop();
}

void Scenario::AwaitMessageLoop() {
    // The window traces a timer message and does nothing else with it.
    const std::string echo = "MyWndProc()- WM_TIMER";
    const size_t before = Occurrences(TraceLog(), echo);
    ASSERT_TRUE(Eventually([] {
        HWND window = nullptr;
        sim::OnServiceDesktop([&] {
            window = FindWindowA("TarnexClass", "TarnexWindow");
            if (window) PostMessageA(window, WM_TIMER, 0, 0);
        });
        return window != nullptr;
    }));
    ASSERT_TRUE(AwaitTrace(echo, before + 1));
}

void Scenario::BeginStop() {
    SERVICE_STATUS status;
    EXPECT_TRUE(ControlService(OpenTarnex().Get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
}

void Scenario::Stop() {
    BeginStop();
    AwaitExit();
}

void Scenario::AwaitExit() {
    const Process service = std::move(m_service);
    ASSERT_TRUE(service.Wait(kPatienceMs)) << "the service did not end";
    EXPECT_EQ(service.ExitCode(), 0u);
    EXPECT_TRUE(Eventually([] { return ServiceState() == SERVICE_STOPPED; }));
    EXPECT_FALSE(PathExists(ShellFolder(CSIDL_APPDATA).value() + "\\Quelt\\Dadavavu\\CrashDumps\\Tarnex.dmp"));
}

void Scenario::Kill() {
    const Process service = std::move(m_service);
    // Wine's control manager goes on reporting the service as running, but lets it be started again.
    ASSERT_TRUE(service.Terminate(1) && service.Wait(kPatienceMs));
}

void Scenario::Signal(const char* event) {
    ASSERT_TRUE(Eventually([=] { return Event::Open(event).Set(); })) << event;
}

void Scenario::Simctl(const std::string& arguments) {
    EXPECT_EQ(RunProgram(Format("\"%ssimctl.exe\" %s", sim::kBinFolder, arguments)), 0u) << arguments;
}

std::string Scenario::Snapshot() {
    const Event done = Event::Open("Global\\QUELT_EVT_SNAPSHOT_END_EVENT");
    Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
    EXPECT_TRUE(done.Wait(kPatienceMs));
    return ReadFileText(ReadMachineText("Software\\Quelt\\Dadavavu\\EvTrace\\Eng", "SnapShotFile").value_or(""));
}

void Scenario::ResetQueue() {
    const Event done = Event::Open("Global\\QUELT_EVTRACE_RESET_QUEUE_END_EVENT");
    ASSERT_TRUE(done.Wait(kPatienceMs) && done.Reset());
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    ASSERT_TRUE(done.Wait(kPatienceMs));
    ASSERT_TRUE(Event::Open("Global\\QUELT_EVTRACE_QUEUE_EMPTY_EVENT").Wait(kPatienceMs));
}

void Scenario::VisitAsClient() {
    const ComApartment com(COINIT_MULTITHREADED);
    CLSID clsid;
    ComPtr<IDispatch> engine;
    ComPtr<ITypeInfo> type;
    Bstr name, help;
    ASSERT_EQ(CLSIDFromProgID(L"Tarnex.CTarnexine", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, engine.PutVoid()), S_OK);
    ASSERT_EQ(engine->GetTypeInfo(0, 0, type.Put()), S_OK);
    ASSERT_EQ(type->GetDocumentation(MEMBERID_NIL, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(ToAnsi(name.Get()), "ICTarnexine");
    EXPECT_EQ(ToAnsi(help.Get()), "ICTarnexine Interface");
}

}  // namespace tarnex::test
