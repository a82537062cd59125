// The program's entries in the registry and in the service control manager.
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "Resource.h"
#include "service/StopTimes.h"
#include "service/Tarnex.h"

namespace tarnex {
namespace {

ServiceHandle OpenManager() { return ServiceHandle(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

ServiceHandle OpenEntry(const std::string& name, DWORD access) {
    const ServiceHandle manager = OpenManager();
    return manager ? ServiceHandle(OpenServiceA(manager.Get(), name.c_str(), access)) : ServiceHandle();
}

// The process of the service that was running, if any, so that its end can be waited for.
Process ServiceProcess(const ServiceHandle& service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed) ||
        status.dwProcessId == 0) {
        return {};
    }
    return Process::Open(status.dwProcessId, SYNCHRONIZE);
}

constexpr DWORD kPollMs = 50;

// Waits until the service leaves the state, or the time is up. Gives the state it is in then, or 0 when the entry
// cannot be queried.
DWORD AwaitLeaving(const ServiceHandle& service, DWORD state, DWORD timeoutMs) {
    const Deadline deadline(timeoutMs);
    SERVICE_STATUS status{};
    while (QueryServiceStatus(service.Get(), &status)) {
        if (status.dwCurrentState != state || deadline.Passed()) return status.dwCurrentState;
        Clock::Pause(kPollMs);
    }
    return 0;
}

// The entry of a service that still runs is only marked for deletion, and then stands in the way of a new one.
void StopAndWait(const ServiceHandle& service) {
    const Process process = ServiceProcess(service);
    AwaitLeaving(service, SERVICE_START_PENDING, kLongestStartMs);
    SERVICE_STATUS status{};
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    if (AwaitLeaving(service, SERVICE_STOP_PENDING, kLongestStopMs) != SERVICE_STOPPED) return;
    // The process reports that it has stopped a moment before it ends, and holds the entry until then. That moment
    // has its own limit, since the stop may have taken all of its own.
    const Deadline deadline(kProcessEndMs);
    while (process.Running() && !deadline.Passed()) Clock::Pause(kPollMs);
}

// Of a sequence of steps that all run, the first failure is the result.
class FirstFailure {
public:
    void Note(HRESULT result) {
        if (SUCCEEDED(m_result)) m_result = result;
    }
    void NoteStatus(DWORD status) { Note(HRESULT_FROM_WIN32(status)); }
    void NoteLastErrorUnless(bool succeeded) {
        if (!succeeded) NoteStatus(GetLastError() == ERROR_SUCCESS ? ERROR_GEN_FAILURE : GetLastError());
    }
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result = S_OK;
};

}  // namespace

HRESULT CServiceModule::RegisterServer(bool withTypeLibrary, bool asService) {
    TRACE(kTraceNormal, "Tarnex - Entering CServiceModule::RegisterServer()\n");
    const ComApartment com(COINIT_APARTMENTTHREADED);
    if (!com) return com.Result();

    FirstFailure outcome;
    outcome.NoteLastErrorUnless(Uninstall());
    outcome.Note(UpdateRegistryFromResource(IDR_TARNEX, true));

    CRegApi appId;
    if (const LSTATUS status = appId.OpenKey(HKEY_CLASSES_ROOT, kAppIdKey, KEY_WRITE); status != ERROR_SUCCESS)
        return status;
    appId.DeleteValue("LocalService");
    if (asService) {
        outcome.NoteStatus(appId.SetValue("LocalService", m_serviceName));
        outcome.NoteStatus(appId.SetValue("ServiceParameters", "-Service"));
        // Somebody still holds the deleted entry open. Install would take it for the new one, and then it would vanish.
        if (IsInstalled()) outcome.NoteStatus(ERROR_SERVICE_MARKED_FOR_DELETE);
        outcome.NoteLastErrorUnless(Install());
    }
    outcome.Note(RegisterClasses(withTypeLibrary));

    TRACE(kTraceNormal, "Tarnex - CServiceModule::RegisterServer() - return 0x08%X\n", outcome.Result());
    return outcome.Result();
}

HRESULT CServiceModule::UnregisterServer() {
    TRACE(kTraceNormal, "Tarnex - Entering CServiceModule::UnregisterServer()\n");
    const ComApartment com(COINIT_APARTMENTTHREADED);
    if (!com) return com.Result();

    FirstFailure outcome;
    outcome.Note(UpdateRegistryFromResource(IDR_TARNEX, false));
    outcome.NoteLastErrorUnless(Uninstall());
    outcome.Note(UnregisterClasses());
    return outcome.Result();
}

bool CServiceModule::IsInstalled() const { return static_cast<bool>(OpenEntry(m_serviceName, SERVICE_QUERY_CONFIG)); }

bool CServiceModule::Install() const {
    if (IsInstalled()) return true;
    const ServiceHandle manager = OpenManager();
    const auto path = ProgramPath();
    if (!manager || !path) return false;

    const ServiceHandle service(CreateServiceA(manager.Get(), m_serviceName.c_str(), m_displayName.c_str(),
                                               SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                               SERVICE_ERROR_NORMAL, ('"' + *path + '"').c_str(), nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    std::string text = m_description;
    SERVICE_DESCRIPTIONA description{text.data()};
    return service && ChangeServiceConfig2A(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
}

bool CServiceModule::Uninstall() const {
    const ServiceHandle service = OpenEntry(m_serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    // An entry that the caller may not touch is still there.
    if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    StopAndWait(service);
    return DeleteService(service.Get());
}

}  // namespace tarnex
