// Stand-in for Native Wifi: client handles, their memory and their notifications.
#include "sim/windows/wlanapi/Client.h"

#include <map>
#include <memory>
#include <mutex>

namespace sim {
namespace {

struct Client {
    DWORD sources = 0;
    std::unique_ptr<Subscription> notifications;
};

CriticalSection g_lock;
std::map<HANDLE, Client> g_clients;
uintptr_t g_lastHandle = 0;

// The caller ends the client's old notifications outside the lock: that waits for a callback that is under way, which
// may be calling the library.
std::optional<Client> Exchange(HANDLE handle, std::optional<Client> replacement) {
    const std::lock_guard lock(g_lock);
    auto old = g_clients.extract(handle);
    if (!old) return std::nullopt;
    if (replacement) g_clients[handle] = std::move(*replacement);
    return std::move(old.mapped());
}

Client Listen(DWORD sources, WLAN_NOTIFICATION_CALLBACK callback, void* context) {
    if (sources == WLAN_NOTIFICATION_SOURCE_NONE) return {};
    const auto deliver = [=](const std::string& message) {
        auto notification = ReadRecord<WLAN_NOTIFICATION_DATA>(TextBytes(message)).value();
        Bytes data(message.begin() + sizeof notification, message.end());
        notification.pData = data.data();
        if (notification.NotificationSource & sources) callback(&notification, context);
    };
    return {sources, std::make_unique<Subscription>(kWlanChannel, deliver)};
}

}  // namespace

bool IsOpenClient(HANDLE client) {
    const std::lock_guard lock(g_lock);
    return g_clients.contains(client);
}

void* HandOut(ByteView bytes) {
    NativeWifi().Add("Allocations", 1);
    auto* memory = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes.size()));
    std::ranges::copy(bytes, memory);
    return memory;
}

}  // namespace sim

using namespace sim;

void WINAPI WlanFreeMemory(void* memory) {
    if (!memory) return;
    HeapFree(GetProcessHeap(), 0, memory);
    NativeWifi().Add("Allocations", -1);
}

DWORD WINAPI WlanOpenHandle(DWORD version, void* reserved, DWORD* negotiated, HANDLE* client) {
    Journal("WlanOpenHandle %lu", version);
    if (const auto status = Fault(__func__)) return *status;
    if (version < 1 || version > 2 || reserved || !negotiated || !client) return ERROR_INVALID_PARAMETER;
    NativeWifi().Add("OpenClients", 1);
    const std::lock_guard lock(g_lock);
    *negotiated = version;
    *client = reinterpret_cast<HANDLE>(++g_lastHandle);
    g_clients[*client] = {};
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanCloseHandle(HANDLE client, void* reserved) {
    if (const auto status = Fault(__func__)) return *status;
    if (!client || reserved) return ERROR_INVALID_PARAMETER;
    if (!Exchange(client, std::nullopt)) return ERROR_INVALID_HANDLE;
    NativeWifi().Add("OpenClients", -1);
    Journal("WlanCloseHandle");
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanRegisterNotification(HANDLE client, DWORD sources, BOOL, WLAN_NOTIFICATION_CALLBACK callback,
                                      void* context, void* reserved, DWORD* previousSources) {
    if (const auto status = Fault(__func__)) return *status;
    if (!client || reserved || (sources && !callback)) return ERROR_INVALID_PARAMETER;
    if (const auto previous = Exchange(client, Listen(sources, callback, context)); !previous) {
        return ERROR_INVALID_HANDLE;
    } else if (previousSources) {
        *previousSources = previous->sources;
    }
    Journal("WlanRegisterNotification 0x%lx", sources);
    return ERROR_SUCCESS;
}

extern "C" DWORD WINAPI WlanRegisterVirtualStationNotification(HANDLE client, BOOL enable, void*) {
    if (const auto status = Fault(__func__)) return *status;
    if (!IsOpenClient(client)) return ERROR_INVALID_HANDLE;
    Journal("WlanRegisterVirtualStationNotification %d", enable);
    return ERROR_SUCCESS;
}
