// Windows' own start of a process, which can be held or told to fail, the policies that a process sets for itself, and
// the jobs that it makes. Each step of making a process in a job, and of letting it run, can be held or told to fail.
#include <winternl.h>

#include <vector>

#include "platform/Text.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(BOOL, CreateProcessA, LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
          LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, LPCSTR folder,
          LPSTARTUPINFOA startup, LPPROCESS_INFORMATION started) {
    if (FaultAsLastError("CreateProcess")) return FALSE;
    return CreateProcessA(application, commandLine, process, thread, inherit, flags, environment, folder, startup,
                          started);
}

// Refused, it is as on a Windows older than 10, which makes no process inside a job.
extern "C" BOOL WINAPI Sim_UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags,
                                                     DWORD_PTR attribute, void* value, SIZE_T size, void* previous,
                                                     SIZE_T* returned) {
    using Update = decltype(&Sim_UpdateProcThreadAttribute);
    static const auto real = reinterpret_cast<Update>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "UpdateProcThreadAttribute")));
    if (FaultAsLastError("UpdateProcThreadAttribute")) return FALSE;
    return real(list, flags, attribute, value, size, previous, returned);
}

TAKE_OVER(BOOL, AssignProcessToJobObject, HANDLE job, HANDLE process) {
    if (FaultAsLastError("AssignProcessToJobObject")) return FALSE;
    return AssignProcessToJobObject(job, process);
}

TAKE_OVER(BOOL, SetInformationJobObject, HANDLE job, JOBOBJECTINFOCLASS type, LPVOID information, DWORD size) {
    if (FaultAsLastError("SetInformationJobObject")) return FALSE;
    return SetInformationJobObject(job, type, information, size);
}

TAKE_OVER(DWORD, ResumeThread, HANDLE thread) {
    if (FaultAsLastError("ResumeThread")) return static_cast<DWORD>(-1);
    return ResumeThread(thread);
}

// Wine keeps no mitigation policies, so the request is only recorded. The headers for NT 5.2 do not declare the call.
extern "C" BOOL WINAPI Sim_SetProcessMitigationPolicy(PROCESS_MITIGATION_POLICY policy, void* buffer, SIZE_T length) {
    if (FaultAsLastError("SetProcessMitigationPolicy")) return FALSE;
    if (!buffer || length != sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Journal("SetProcessMitigationPolicy %d 0x%lx", static_cast<int>(policy), *static_cast<const DWORD*>(buffer));
    return TRUE;
}

// The service makes its jobs, and lets their names go, by these native calls, which it looks up by name. Wine shows
// neither whether a name outlasts its handles nor when it goes, so the journal tells what was asked for.
extern "C" NTSTATUS WINAPI Sim_NtCreateJobObject(HANDLE* job, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes) {
    using Create = decltype(&Sim_NtCreateJobObject);
    static const auto real = reinterpret_cast<Create>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateJobObject")));
    if (const auto fault = Fault("NtCreateJobObject")) return static_cast<NTSTATUS>(*fault);
    const NTSTATUS status = real(job, access, attributes);
    const UNICODE_STRING* name = attributes ? attributes->ObjectName : nullptr;
    Journal("NtCreateJobObject %s%s 0x%lx",
            name ? tarnex::ToAnsi(std::wstring_view(name->Buffer, name->Length / sizeof(wchar_t))) : "",
            attributes && (attributes->Attributes & OBJ_PERMANENT) ? " permanent" : "", status);
    return status;
}

extern "C" NTSTATUS WINAPI Sim_NtMakeTemporaryObject(HANDLE object) {
    using MakeTemporary = decltype(&Sim_NtMakeTemporaryObject);
    static const auto real = reinterpret_cast<MakeTemporary>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtMakeTemporaryObject")));
    std::vector<ULONG> record((sizeof(UNICODE_STRING) + 1024 * sizeof(wchar_t)) / sizeof(ULONG));
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(record.data());
    const auto size = static_cast<ULONG>(record.size() * sizeof(ULONG));
    static const auto query = reinterpret_cast<decltype(&NtQueryObject)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    const bool named = NT_SUCCESS(query(object, ObjectNameInformation, record.data(), size, nullptr));
    if (const auto fault = Fault("NtMakeTemporaryObject")) return static_cast<NTSTATUS>(*fault);
    const NTSTATUS status = real(object);
    Journal("NtMakeTemporaryObject %s 0x%lx",
            named ? tarnex::ToAnsi(std::wstring_view(name->Buffer, name->Length / sizeof(wchar_t))) : "", status);
    return status;
}
