// The firmware's host interface. The device is a named pipe, so the host's overlapped reads and writes, and their
// cancellation, are the system's own.
#include <windows.h>

#include <setupapi.h>

#include <atomic>
#include <memory>

#include "platform/Text.h"
#include "sim/state/Firmware.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

constexpr char kInterfaceClass[] = "{E2D1FF34-3458-49A9-88DA-8E6915CE9BE5}";
constexpr char kAccountClient[] = "{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}";
constexpr DWORD kGetVersion = 0x8000E000;
constexpr DWORD kConnectClient = 0x8000E004;
constexpr DWORD kMaxMessage = 4160;

// Only its address matters: it is the handle of our device set.
char g_deviceSet;
std::atomic<DWORD> g_devices = 0;
std::atomic<bool> g_clientConnected = false;

BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Empty for a request that the firmware ignores.
std::optional<Bytes> ReplyTo(ByteView request) {
    const Bytes wanted = *FromHex("010100006700000428000000" + std::string(80, '0'));
    if (!g_clientConnected || !std::ranges::equal(request, wanted) || Firmware().Flag("Silent")) return std::nullopt;
    if (const auto chosen = Firmware().Data("Reply")) return chosen;

    Bytes reply = *FromHex("01010000670080044600000000000000");
    for (const char* field : {"User", "Password"}) {
        std::string text = Firmware().Text(field).value_or("");
        text.resize(33);
        reply.insert(reply.end(), text.begin(), text.end());
    }
    return reply;
}

DWORD Serve(const Handle& pipe) {
    ConnectNamedPipe(pipe.Get(), nullptr);
    Bytes request(kMaxMessage);
    for (DWORD count = 0; ReadFile(pipe.Get(), request.data(), kMaxMessage, &count, nullptr);) {
        Journal("PAXI request");
        const auto reply = ReplyTo(ByteView(request).first(count));
        if (reply) WriteFile(pipe.Get(), reply->data(), static_cast<DWORD>(reply->size()), &count, nullptr);
    }
    Journal("PAXI closed");
    return 0;
}

// Whoever has asked for the path gets a device of its own.
void PlugIn(const std::string& path) {
    const auto pipe = std::make_shared<Handle>(CreateNamedPipeA(
        path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 8192, 8192, 0, nullptr));
    g_clientConnected = false;
    Thread::Start([pipe] { return Serve(*pipe); });
}

// The five bytes that answer a control code; empty with the last error set when it fails.
Bytes Control(DWORD code, ByteView input) {
    if (code == kGetVersion) return FaultAsLastError("PaxiGetVersion") ? Bytes() : Bytes{7, 1, 2, 0x1F, 0x04};

    if (FaultAsLastError("PaxiConnectClient")) return {};
    if (input.size() != sizeof(GUID) || GuidText(*ReadRecord<GUID>(input)) != kAccountClient) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    g_clientConnected = true;
    const DWORD maxMessage = Firmware().Number("MaxMessage").value_or(kMaxMessage);
    Bytes reply(5, 1);
    std::ranges::copy(BytesOf(maxMessage), reply.begin());
    return reply;
}

}  // namespace

TAKE_OVER(HDEVINFO, SetupDiGetClassDevsA, const GUID* wanted, PCSTR enumerator, HWND window, DWORD flags) {
    const bool ours = wanted && GuidText(*wanted) == kInterfaceClass && flags & DIGCF_DEVICEINTERFACE;
    if (!ours) return SetupDiGetClassDevsA(wanted, enumerator, window, flags);
    return FaultAsLastError("SetupDiGetClassDevs") ? INVALID_HANDLE_VALUE : &g_deviceSet;
}

TAKE_OVER(BOOL, SetupDiDestroyDeviceInfoList, HDEVINFO set) {
    return set == &g_deviceSet || SetupDiDestroyDeviceInfoList(set);
}

TAKE_OVER(BOOL, SetupDiEnumDeviceInterfaces, HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* wanted, DWORD index,
          PSP_DEVICE_INTERFACE_DATA found) {
    if (set != &g_deviceSet) return SetupDiEnumDeviceInterfaces(set, device, wanted, index, found);
    if (!wanted || !found || found->cbSize != sizeof *found) return FailWith(ERROR_INVALID_USER_BUFFER);
    if (index > 0 || Firmware().Flag("Absent")) return FailWith(ERROR_NO_MORE_ITEMS);
    *found = {sizeof *found, *wanted, SPINT_ACTIVE, ++g_devices};
    return TRUE;
}

TAKE_OVER(BOOL, SetupDiGetDeviceInterfaceDetailA, HDEVINFO set, PSP_DEVICE_INTERFACE_DATA found,
          PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required, PSP_DEVINFO_DATA device) {
    if (set != &g_deviceSet) return SetupDiGetDeviceInterfaceDetailA(set, found, detail, size, required, device);
    if (FaultAsLastError("SetupDiGetDeviceInterfaceDetail")) return FALSE;

    constexpr size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const std::string path = Format("\\\\.\\pipe\\paxi-%u-%I64u", GetCurrentProcessId(), found->Reserved);
    const auto needed = static_cast<DWORD>(kPathOffset + path.size() + 1);
    if (required) *required = needed;
    if (!detail || size < needed) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    if (detail->cbSize != sizeof *detail) return FailWith(ERROR_INVALID_USER_BUFFER);
    std::copy_n(path.c_str(), path.size() + 1, reinterpret_cast<char*>(detail) + kPathOffset);
    PlugIn(path);
    return TRUE;
}

TAKE_OVER(BOOL, DeviceIoControl, HANDLE device, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
          DWORD outputSize, LPDWORD returned, LPOVERLAPPED overlapped) {
    if ((code != kGetVersion && code != kConnectClient) || GetFileType(device) != FILE_TYPE_PIPE) {
        return DeviceIoControl(device, code, input, inputSize, output, outputSize, returned, overlapped);
    }
    const Bytes reply = Control(code, {static_cast<const uint8_t*>(input), inputSize});
    if (reply.empty()) return FALSE;
    if (!overlapped || outputSize < reply.size()) return FailWith(ERROR_INVALID_PARAMETER);

    std::ranges::copy(reply, static_cast<uint8_t*>(output));
    overlapped->Internal = 0;
    overlapped->InternalHigh = reply.size();
    SetEvent(overlapped->hEvent);
    return FailWith(ERROR_IO_PENDING);
}
