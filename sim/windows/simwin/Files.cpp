// Windows' own information about an open file, which can be held, so that a test can change what lies at a name while
// the service looks at the file.
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(BOOL, GetFileInformationByHandle, HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (FaultAsLastError("GetFileInformationByHandle")) return FALSE;
    return GetFileInformationByHandle(file, information);
}
