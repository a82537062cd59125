#include "common/ServiceState.h"

namespace tarnex {

CriticalSection g_csProfiles;

const Event g_serviceStopping = Event::Create(ResetMode::Manual);

}  // namespace tarnex
