#include "sim/windows/simwin/Takeover.h"

// A call that is looked up by name reaches the simulated machine just like one that is imported.
TAKE_OVER(FARPROC, GetProcAddress, HMODULE module, LPCSTR name) {
    const FARPROC real = GetProcAddress(module, name);
    if (!real || IS_INTRESOURCE(name)) return real;
    const FARPROC simulated = GetProcAddress(GetModuleHandleA("simwin.dll"), name);
    return simulated ? simulated : real;
}
