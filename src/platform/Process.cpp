#include "platform/Process.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>

#include "platform/Library.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace tarnex {

namespace {

using InitializeAttributesCall = BOOL WINAPI(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, SIZE_T*);
using UpdateAttributeCall = BOOL WINAPI(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, void*, SIZE_T, void*, SIZE_T*);
using DeleteAttributesCall = void WINAPI(LPPROC_THREAD_ATTRIBUTE_LIST);
constexpr DWORD_PTR kJobListAttribute = 0x2000D;  // PROC_THREAD_ATTRIBUTE_JOB_LIST, Windows 10 and later
constexpr DWORD kExtendedStartupInfo = 0x80000;   // EXTENDED_STARTUPINFO_PRESENT

// STARTUPINFOEXA, which the headers for NT 5.2 do not declare.
struct StartupInfoWithAttributes {
    STARTUPINFOA StartupInfo;
    LPPROC_THREAD_ATTRIBUTE_LIST lpAttributeList;
};

// The attributes that make a process inside a job, on a system that can. Empty elsewhere.
class JobAttributes {
public:
    explicit JobAttributes(HANDLE job) : m_job(job) {
        static CachedEntryPoint<InitializeAttributesCall> s_initialize("kernel32.dll",
                                                                       "InitializeProcThreadAttributeList");
        static CachedEntryPoint<UpdateAttributeCall> s_update("kernel32.dll", "UpdateProcThreadAttribute");
        SIZE_T size = 0;
        if (!job || !s_initialize.Get() || !s_update.Get()) return;
        s_initialize.Get()(nullptr, 1, 0, &size);
        m_storage.resize(size / sizeof(ULONG_PTR) + 1);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
        if (!s_initialize.Get()(list, 1, 0, &size)) return;
        m_list = list;
        if (!s_update.Get()(list, 0, kJobListAttribute, &m_job, sizeof m_job, nullptr, nullptr)) Release();
    }
    JobAttributes(const JobAttributes&) = delete;
    JobAttributes& operator=(const JobAttributes&) = delete;
    ~JobAttributes() { Release(); }

    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return m_list; }

private:
    void Release() {
        static CachedEntryPoint<DeleteAttributesCall> s_delete("kernel32.dll", "DeleteProcThreadAttributeList");
        if (m_list && s_delete.Get()) s_delete.Get()(m_list);
        m_list = nullptr;
    }

    HANDLE m_job;
    std::vector<ULONG_PTR> m_storage;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

// How long an unrun process that is ended may take to go, so that its program's file is free again.
constexpr DWORD kEndOfUnrunProcessMs = 5000;

// What a snapshot of the system's threads finds of one process.
std::vector<DWORD> ThreadsOf(DWORD processId) {
    std::vector<DWORD> threads;
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == processId) threads.push_back(entry.th32ThreadID);
    }
    return threads;
}

}  // namespace

Process Process::Start(ProcessOptions options) {
    // Given neither, the system faults instead of failing.
    if (options.application.empty() && options.commandLine.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }

    StartupInfoWithAttributes startup{};
    if (options.ownStartupInfo) GetStartupInfoA(&startup.StartupInfo);
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    const JobAttributes inJob(options.job);
    if (inJob.List()) {
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = inJob.List();
    }

    const char* application = options.application.empty() ? nullptr : options.application.c_str();
    char* commandLine = options.commandLine.empty() ? nullptr : options.commandLine.data();
    void* environment = options.environment.empty() ? nullptr : options.environment.data();
    PROCESS_INFORMATION started{};
    const bool suspended = options.job || options.beforeRun;
    const DWORD flags = options.flags | (suspended ? CREATE_SUSPENDED : 0) | (inJob.List() ? kExtendedStartupInfo : 0);
    const BOOL ok = options.user ? CreateProcessAsUserA(options.user, application, commandLine, nullptr, nullptr,
                                                        options.inheritHandles, flags, environment, nullptr,
                                                        &startup.StartupInfo, &started)
                                 : CreateProcessA(application, commandLine, nullptr, nullptr, options.inheritHandles,
                                                  flags, environment, nullptr, &startup.StartupInfo, &started);
    if (!ok) return {};
    const Handle thread(started.hThread);
    Process process(started.hProcess);
    // Where the system allows no job of our own (a process of a job before NT 6.2 joins no other), it runs without.
    if (options.job && !inJob.List()) AssignProcessToJobObject(options.job, started.hProcess);
    // One that cannot be let run would keep its caller waiting for ever.
    if ((options.beforeRun && !options.beforeRun()) ||
        (suspended && !(options.flags & CREATE_SUSPENDED) && ResumeThread(started.hThread) == DWORD(-1))) {
        const DWORD error = GetLastError();
        if (process.Terminate(ERROR_PROCESS_ABORTED)) process.Wait(kEndOfUnrunProcessMs);
        SetLastError(error);
        return {};
    }
    return process;
}

bool Process::NeverRan() const {
    const std::vector<DWORD> threads = ThreadsOf(Id());
    return !threads.empty() && std::ranges::all_of(threads, [](DWORD id) {
        const Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
        const DWORD count = thread ? SuspendThread(thread.Get()) : DWORD(-1);
        if (count == DWORD(-1)) return false;
        ResumeThread(thread.Get());
        return count > 0;
    });
}

bool Process::Resume() const {
    bool resumed = false;
    for (const DWORD id : ThreadsOf(Id())) {
        const Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, id));
        resumed = (thread && ResumeThread(thread.Get()) != DWORD(-1)) || resumed;
    }
    return resumed;
}

std::optional<std::string> Process::ImagePath() const {
    using QueryImageCall = BOOL WINAPI(HANDLE, DWORD, LPSTR, DWORD*);
    static CachedEntryPoint<QueryImageCall> s_query("kernel32.dll", "QueryFullProcessImageNameA");
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!s_query.Get() || !s_query.Get()(Get(), 0, path, &size)) return std::nullopt;
    return std::string(path, size);
}

namespace {

constexpr NTSTATUS kStatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kStatusPrivilegeNotHeld = static_cast<NTSTATUS>(0xC0000061);
constexpr NTSTATUS kStatusProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);
constexpr std::string_view kGlobalPrefix = "Global\\";

using CreateJobObjectCall = NTSTATUS NTAPI(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
using MakeTemporaryObjectCall = NTSTATUS NTAPI(HANDLE);

// Held by LocalSystem, though not always enabled.
bool EnableCreatePermanent() {
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Put())) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, SE_CREATE_PERMANENT_NAME, &privileges.Privileges[0].Luid)) return false;
    SetLastError(ERROR_SUCCESS);
    return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;
}

// A job under a name of the global namespace ("Global\\X" is "\\BaseNamedObjects\\X") that stays until it is made
// temporary. An object of that name that exists already is refused, never opened.
NTSTATUS CreatePermanentJob(const std::string& name, SECURITY_ATTRIBUTES* security, HANDLE& job) {
    static CachedEntryPoint<CreateJobObjectCall> s_create("ntdll.dll", "NtCreateJobObject");
    if (!s_create.Get() || !name.starts_with(kGlobalPrefix)) return kStatusProcedureNotFound;
    std::wstring native = L"\\BaseNamedObjects\\" + ToWide(std::string_view(name).substr(kGlobalPrefix.size()));
    const auto size = static_cast<USHORT>(native.size() * sizeof(wchar_t));
    UNICODE_STRING text{size, size, native.data()};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_PERMANENT, nullptr,
                               security ? security->lpSecurityDescriptor : nullptr);
    NTSTATUS status = s_create.Get()(&job, JOB_OBJECT_ALL_ACCESS, &attributes);
    if (status == kStatusPrivilegeNotHeld && EnableCreatePermanent()) {
        status = s_create.Get()(&job, JOB_OBJECT_ALL_ACCESS, &attributes);
    }
    return status;
}

}  // namespace

Job Job::Create(const std::string& name, SECURITY_ATTRIBUTES* security) {
    HANDLE handle = nullptr;
    const NTSTATUS status = CreatePermanentJob(name, security, handle);
    Job job(NT_SUCCESS(status) ? handle : nullptr);
    if (!NT_SUCCESS(status) && status != kStatusObjectNameCollision) {
        SetLastError(ERROR_SUCCESS);
        job = Job(CreateJobObjectA(security, name.c_str()));
        if (job && GetLastError() == ERROR_ALREADY_EXISTS) job.Close();
    }
    // A program that asks to start another outside the job may: without that, its start fails. Installers ask so for
    // the programs that they put into jobs of their own, which a process in a job cannot join before NT 6.2.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (job && !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        job.MakeTemporary();
        job.Close();
    }
    return job;
}

Job Job::Open(const std::string& name) { return Job(OpenJobObjectA(JOB_OBJECT_QUERY | DELETE, FALSE, name.c_str())); }

std::vector<DWORD> Job::ProcessIds() const {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids{};
    if (!QueryInformationJobObject(Get(), JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
    const ULONG_PTR* first = ids.list.ProcessIdList;
    return std::vector<DWORD>(first, first + std::min<DWORD>(ids.list.NumberOfProcessIdsInList, 256));
}

bool Job::Holds(const Process& process) const {
    BOOL inJob = FALSE;
    return IsProcessInJob(process.Get(), Get(), &inJob) && inJob;
}

bool Job::MakeTemporary() const {
    static CachedEntryPoint<MakeTemporaryObjectCall> s_make("ntdll.dll", "NtMakeTemporaryObject");
    return *this && s_make.Get() && NT_SUCCESS(s_make.Get()(Get()));
}

std::optional<DWORD> Job::ActiveProcesses() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr)) {
        return std::nullopt;
    }
    return accounting.ActiveProcesses;
}

Process Process::Open(DWORD id, DWORD access) { return Process(OpenProcess(access, FALSE, id)); }

bool Process::Wait(DWORD timeoutMs, HANDLE stop) const {
    return (stop ? WaitAny({Get(), stop}, timeoutMs) : WaitAny({Get()}, timeoutMs)) == WAIT_OBJECT_0;
}

std::optional<DWORD> Process::ExitCode() const {
    DWORD exitCode = 0;
    if (!Wait(0) || !GetExitCodeProcess(Get(), &exitCode)) return std::nullopt;
    return exitCode;
}

std::vector<RunningProcess> ListProcesses() {
    std::vector<RunningProcess> processes;
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
        processes.push_back({entry.th32ProcessID, FieldText(entry.szExeFile)});
    }
    return processes;
}

DWORD EnforceRedirectionTrust() {
    // Both are known only to newer headers than this program is built against for NT 5.2.
    static_assert(ProcessRedirectionTrustPolicy == 16 && sizeof(PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY) == 4);
    BOOL(WINAPI * setPolicy)(PROCESS_MITIGATION_POLICY, void*, SIZE_T) = nullptr;
    if (!FindEntryPoint(GetModuleHandleA("kernel32.dll"), "SetProcessMitigationPolicy", setPolicy)) {
        return ERROR_PROC_NOT_FOUND;
    }
    PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
    policy.EnforceRedirectionTrust = 1;
    return setPolicy(ProcessRedirectionTrustPolicy, &policy, sizeof policy) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace tarnex
