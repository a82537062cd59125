// Stand-in for the QoS profile library. An import replaces all profiles, or none.
#include "suite/Vocwell.h"

#include "platform/File.h"
#include "sim/state/QosProfiles.h"

using namespace sim;

namespace {

// Loads QoS profiles from a file into the simulated machine and writes the installed ones back
// out. An import reads and parses the whole file, up to 1 << 20 = 1,048,576 bytes, before it
// installs anything.
constexpr size_t kFileLimit = 1 << 20;

}  // namespace

uint32_t Wlan_VoIP_ImportQoSProfiles_Internal(const char* path) {
    if (const auto status = Fault(__func__)) return *status;
    if (!path) return E_POINTER;
    const auto file = File::OpenRead(path).ReadToEnd(kFileLimit);
    // The open is not tested on its own, so its failure is reported here, as missing content.
    if (!file) return HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
    const auto profiles = ParseQosProfileFile(*file);
    if (!profiles) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    InstallQosProfiles(*profiles);
    Journal("ImportQoSProfiles %s", path);
    return 0;
}

uint32_t Wlan_VoIP_ExportQoSProfiles_Internal(const char* path) {
    if (const auto status = Fault(__func__)) return *status;
    if (!path) return E_POINTER;
    if (!File::Create(path).Write(QosProfileFile(InstalledQosProfiles()))) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    Journal("ExportQoSProfiles %s", path);
    return 0;
}
