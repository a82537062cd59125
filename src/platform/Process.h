#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Handle.h"

namespace tarnex {

struct ProcessOptions {
    // The program's full path. Only when it is empty does the system take the program from the command line.
    std::string application = {};
    std::string commandLine = {};
    // The token to run as; null for the service's own account.
    HANDLE user = nullptr;
    bool inheritHandles = false;
    // A block of "NAME=value" texts, each ending in a NUL, with one more NUL at the end. Empty for this process's own.
    std::string environment = {};
    DWORD flags = 0;
    // Hands on this process's startup record instead of an empty one.
    bool ownStartupInfo = false;
    // A job that the process joins before it runs, so that whatever it starts belongs to the job too. Where the system
    // allows, the process is made inside the job; elsewhere it is made suspended and then put into it.
    HANDLE job = nullptr;
    // Called while the process is made but has not run yet, in its job when it has one. When it gives false, the
    // process is ended unrun and the start fails with the last error that it left.
    std::function<bool()> beforeRun = {};
};

// A process's handle. Destroying it neither ends the process nor waits for it.
class Process : public Handle {
public:
    Process() = default;

    // Empty on failure, and GetLastError tells why.
    static Process Start(ProcessOptions options);
    static Process Open(DWORD id, DWORD access);

    DWORD Id() const { return GetProcessId(Get()); }
    // True when the process has ended; false after the time-out, or when the optional `stop` was signalled first.
    bool Wait(DWORD timeoutMs, HANDLE stop = nullptr) const;
    bool Running() const { return *this && !Wait(0); }
    // Nothing while the process runs.
    std::optional<DWORD> ExitCode() const;
    bool Terminate(UINT exitCode) const { return TerminateProcess(Get(), exitCode); }
    // Whether the process was made suspended and has not run since: every thread of it is suspended.
    bool NeverRan() const;
    // Lets a process run that was made suspended.
    bool Resume() const;
    // The full path of its program; nothing when that cannot be told.
    std::optional<std::string> ImagePath() const;

private:
    explicit Process(HANDLE handle) : Handle(handle) {}
};

// A job object: a group of processes, into which every process that one of them starts comes too, unless it is started
// to break away from the job, which the job allows.
class Job : public Handle {
public:
    Job() = default;

    // Nothing when an object of that name exists already, since its maker would hold it. A name in the global
    // namespace is made to outlast every handle and process of the job, until the job is made temporary; where the
    // system refuses that, it lasts while a handle to the job is open.
    static Job Create(const std::string& name, SECURITY_ATTRIBUTES* security);
    // For asking how many of its processes run, and for making it temporary.
    static Job Open(const std::string& name);

    std::optional<DWORD> ActiveProcesses() const;
    // The ids of the processes in the job, ended ones aside. Needs JOB_OBJECT_QUERY access.
    std::vector<DWORD> ProcessIds() const;
    bool Holds(const Process& process) const;
    // Lets the name go with the last handle, as that of any other object.
    bool MakeTemporary() const;

private:
    explicit Job(HANDLE handle) : Handle(handle) {}
};

struct RunningProcess {
    DWORD id;
    std::string fileName;
};

std::vector<RunningProcess> ListProcesses();

// Has this process follow no junction that a user without administrator rights made, where Windows offers that
// (Windows 10 22H2 and Windows 11). ERROR_PROC_NOT_FOUND before Windows 8, which cannot be asked; a Windows that knows
// no such policy refuses it.
DWORD EnforceRedirectionTrust();

}  // namespace tarnex
