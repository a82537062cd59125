// The static thread runtime imports GetTickCount64, which NT 5.2 lacks. With the import slot defined here, the program
// loads there too.
#include <windows.h>

#include <atomic>

namespace {

// Extends the 32-bit count; exact as long as it is called at least once in 49 days.
ULONGLONG WINAPI ExtendedTickCount() {
    static constinit std::atomic<ULONGLONG> last = 0;
    ULONGLONG seen = last;
    for (;;) {
        const ULONGLONG now = seen + (GetTickCount() - static_cast<DWORD>(seen));
        if (last.compare_exchange_weak(seen, now)) return now;
    }
}

}  // namespace

extern "C" {
ULONGLONG(WINAPI* __imp_GetTickCount64)() = ExtendedTickCount;
}
