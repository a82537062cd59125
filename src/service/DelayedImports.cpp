// What happens before the first call into a library that is loaded late.
#include <windows.h>

#include <delayimp.h>

#include <algorithm>
#include <string_view>

#include "platform/Library.h"
#include "service/CommonLibraries.h"

namespace tarnex {
namespace {

// Every operation of these gives a status, so it can fail like any other when its library is missing.
bool AnswersWithStatus(std::string_view library) {
    constexpr std::string_view kLibraries[] = {"Cardex.dll", "Prefdex.dll", "Vocwell.dll", "Zmglink.dll"};
    return std::ranges::count(kLibraries, library) > 0;
}

INT_PTR WINAPI FailedOperation() { return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND); }

bool IsAvailable(const DelayLoadInfo& import) {
    Library library(import.szDll);
    const char* name = import.dlp.fImportByName ? import.dlp.szProcName : MAKEINTRESOURCEA(import.dlp.dwOrdinal);
    if (void (*function)(); !library.Find(name, function)) return false;
    // The loader is about to keep it for good.
    library.Detach();
    return true;
}

// A function that this returns is called in place of the import, this once.
FARPROC WINAPI OnDelayedImport(unsigned notification, PDelayLoadInfo import) {
    const std::string_view library = import->szDll;
    // The module's event queue is built before WinMain can load the trace library from the common folder.
    if (notification == dliNotePreLoadLibrary && library == "Logmux.dll") LoadCommonLibraries(kTraceLibrary);
    if (notification == dliStartProcessing && AnswersWithStatus(library) && !IsAvailable(*import))
        return FailedOperation;
    return nullptr;
}

}  // namespace
}  // namespace tarnex

PfnDliHook __pfnDliNotifyHook2 = tarnex::OnDelayedImport;
