#pragma once

#include "statslog/LoggingFile.h"

namespace tarnex {

// Starts, paces and stops the statistics log as the suite's programs ask through the logging events and registry
// values. It ends between two rows when the kill event is set or the service stops; a running log then stays the
// working file, for the next start to resume.
DWORD AdvanceLoggingThread(CLoggingFile* log);

}  // namespace tarnex
