// The dump is Wine's own, but left alone Wine takes minutes over it. It first parses the debug information of all its
// libraries, into hundreds of megabytes of the heap that it is about to dump, and then fetches every kilobyte through
// its server, which stops the process each time.
#include "sim/windows/simwin/Takeover.h"

#include <dbghelp.h>

#include <algorithm>
#include <cstring>

#include "platform/Library.h"

namespace {

using namespace sim;

// The dump reads memory in order, in pieces of this size. Anything smaller is a look at one record.
constexpr size_t kDumpPiece = 1024;

// Static, because the heap may be what broke.
struct {
    const char* start;
    size_t size;
    char bytes[1 << 18];
} g_block;

bool FetchBlock(HANDLE process, const char* address) {
    MEMORY_BASIC_INFORMATION region;
    if (!VirtualQueryEx(process, address, &region, sizeof region)) return false;
    const size_t rest = static_cast<const char*>(region.BaseAddress) + region.RegionSize - address;
    const size_t size = std::min(rest, sizeof g_block.bytes);
    g_block.start = address;
    g_block.size = ReadProcessMemory(process, address, g_block.bytes, size, nullptr) ? size : 0;
    return g_block.size >= kDumpPiece;
}

BOOL WINAPI ReadAhead(HANDLE process, LPCVOID from, LPVOID to, SIZE_T size, SIZE_T* read) {
    const auto address = static_cast<const char*>(from);
    const bool fetched = address >= g_block.start && address + size <= g_block.start + g_block.size;
    if (size != kDumpPiece || (!fetched && !FetchBlock(process, address)))
        return ReadProcessMemory(process, from, to, size, read);
    std::memmove(to, g_block.bytes + (address - g_block.start), size);
    if (read) *read = size;
    return TRUE;
}

// Points a library's import of `name` at `replacement`.
void RedirectImport(HMODULE module, const char* name, void* replacement) {
    const auto image = reinterpret_cast<char*>(module);
    const auto headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(image + reinterpret_cast<IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
    const std::span slots(reinterpret_cast<void**>(image + table.VirtualAddress), table.Size / sizeof(void*));

    void* imported;
    FindEntryPoint(GetModuleHandleA("kernel32.dll"), name, imported);
    const auto slot = std::ranges::find(slots, imported);
    DWORD protection;
    if (slot != slots.end() && VirtualProtect(&*slot, sizeof *slot, PAGE_READWRITE, &protection)) *slot = replacement;
}

}  // namespace

// Only ever found by name, in a DbgHelp.dll that the caller has loaded.
TAKE_OVER(BOOL, MiniDumpWriteDump, HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
          PMINIDUMP_EXCEPTION_INFORMATION exception, PMINIDUMP_USER_STREAM_INFORMATION streams,
          PMINIDUMP_CALLBACK_INFORMATION callback) {
    const HMODULE dbgHelp = GetModuleHandleA("dbghelp.dll");
    decltype(&MiniDumpWriteDump) write;
    decltype(&SymSetOptions) setOptions;
    if (!FindEntryPoint(dbgHelp, "MiniDumpWriteDump", write) || !FindEntryPoint(dbgHelp, "SymSetOptions", setOptions))
        return FALSE;
    setOptions(SYMOPT_DEFERRED_LOADS);
    RedirectImport(dbgHelp, "ReadProcessMemory", reinterpret_cast<void*>(ReadAhead));
    return write(process, processId, file, type, exception, streams, callback);
}
