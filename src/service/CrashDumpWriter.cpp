#include "service/CrashDumpWriter.h"

#include <dbghelp.h>
#include <shlobj.h>

#include "platform/File.h"
#include "platform/Library.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/Security.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

constinit std::atomic<const CrashDumpWriter*> g_writer = nullptr;

std::string UserDumpPath(const std::string& name) {
    const auto appData = ShellFolder(CSIDL_APPDATA);
    if (!appData) return {};
    const std::string folder = *appData + "\\Quelt\\Dadavavu\\CrashDumps\\";
    if (!FolderExists(folder)) CreateDirectoryA(folder.c_str(), nullptr);
    OutputDebugStringA((folder + name).c_str());
    return folder + name;
}

std::string SystemDumpPath(const std::string& name) {
    CRegApi key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kSuiteKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return {};
    std::string installDir;
    if (key.QueryValue("InstallDir", installDir, MAX_PATH) == ERROR_MORE_DATA) return {};
    return installDir + "UnifiedLogging\\" + name;
}

}  // namespace

bool FolderExists(const std::string& path) { return PathExists(path); }

CrashDumpWriter::CrashDumpWriter() {
    g_writer = this;
    SetUnhandledExceptionFilter(CrashDumpFilter);
}

bool CrashDumpWriter::IsSystemUser() { return CurrentUserName() == "System"; }

std::string CrashDumpWriter::GetCrashDumpPath(bool isSystem) {
    const std::string name = BaseNameOf(ProgramPath().value_or("")) + ".dmp";
    OutputDebugStringA(name.c_str());
    const std::string path = isSystem ? SystemDumpPath(name) : UserDumpPath(name);
    return FitsPath(path) ? path : std::string();
}

LONG WINAPI CrashDumpWriter::CrashDumpFilter(EXCEPTION_POINTERS* exception) {
    const CrashDumpWriter* writer = g_writer;
    if (exception && writer && writer->WriteDump(exception) && !writer->m_isSystem) writer->m_created.Set();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The heap may be what broke, so nothing here allocates.
bool CrashDumpWriter::WriteDump(EXCEPTION_POINTERS* exception) const {
    MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), exception, TRUE};
    const Library dbgHelp("DbgHelp.dll");
    decltype(&MiniDumpWriteDump) write;
    if (!dbgHelp.Find("MiniDumpWriteDump", write)) return false;

    const File file =
        File::Open(m_dumpPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS);
    return file && write(m_process, m_processId, file.Get(), MiniDumpWithFullMemory, &information, nullptr, nullptr);
}

void CrashDumpWriter::CloseCrashDumpEvent() {
    g_writer = nullptr;
    m_created.Close();
}

}  // namespace tarnex
