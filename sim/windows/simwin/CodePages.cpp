// Windows' own conversion to a code page. Wine lets UTF-8 take what Windows refuses for it, so this one refuses it too.
#include "sim/windows/simwin/Takeover.h"

TAKE_OVER(int, WideCharToMultiByte, UINT codePage, DWORD flags, LPCWCH wide, int wideLength, LPSTR text, int size,
          LPCCH defaultCharacter, LPBOOL usedDefault) {
    const UINT page = codePage == CP_ACP ? GetACP() : codePage;
    if (page == CP_UTF8 && ((flags & ~0x80u) /* WC_ERR_INVALID_CHARS */ || defaultCharacter || usedDefault)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WideCharToMultiByte(codePage, flags, wide, wideLength, text, size, defaultCharacter, usedDefault);
}
