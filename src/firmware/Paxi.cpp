#include "firmware/Paxi.h"

#include <setupapi.h>

#include "common/ServiceState.h"
#include "platform/Format.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr DWORD kReplyTimeoutMs = 2000;
// What the driver claims as its longest message decides the size of a buffer.
constexpr uint32_t kMessageLimit = 1 << 20;

constexpr uint32_t kAccountRequestCommand = 0x04000067;
constexpr uint32_t kAccountResponseCommand = 0x04800067;

#pragma pack(push, 1)
struct DriverVersion {
    uint8_t major, minor, hotfix;
    uint16_t build;
};

struct MessageHeader {
    uint8_t major, minor;
    uint16_t reserved;
    uint32_t command;
    uint32_t bodyLength;
};

struct VELM_GET_LOCAL_SYSTEM_ACCOUNT_REQUEST {
    MessageHeader header{1, 1, 0, kAccountRequestCommand, sizeof body};
    uint8_t body[40] = {};
};

struct VELM_GET_LOCAL_SYSTEM_ACCOUNT_RESPONSE {
    MessageHeader header;
    uint32_t status;
    LocalSystemAccount account;
};
#pragma pack(pop)
static_assert(sizeof(DriverVersion) == 5 && sizeof(MessageHeader) == 12);
static_assert(sizeof(VELM_GET_LOCAL_SYSTEM_ACCOUNT_REQUEST) == 52);
static_assert(sizeof(VELM_GET_LOCAL_SYSTEM_ACCOUNT_RESPONSE) == 82);

void Print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// One overlapped request.
class Transfer {
public:
    explicit Transfer(HANDLE device) : m_device(device) { m_overlapped.hEvent = m_done.Get(); }

    // `issue` starts the request on the OVERLAPPED that it is given. The result is the number of bytes, 0 when time ran
    // out, or kPaxiError with the reason as the last error.
    template <class Issue>
    uint32_t Run(Issue issue, DWORD timeoutMs) {
        if (!m_done) return kPaxiError;
        if (!issue(&m_overlapped) && GetLastError() != ERROR_IO_PENDING) return kPaxiError;

        // A program that only calls the export has no stop event.
        const HANDLE handles[] = {m_done.Get(), g_serviceStopping.Get()};
        m_timedOut = WaitAny(std::span(handles, g_serviceStopping ? 2 : 1), timeoutMs) != WAIT_OBJECT_0;
        // The driver may write to the buffer and the OVERLAPPED until even a cancelled request has finished.
        if (m_timedOut) CancelIo(m_device);
        DWORD count = 0;
        const bool succeeded = GetOverlappedResult(m_device, &m_overlapped, &count, TRUE);
        if (m_timedOut) return 0;
        return succeeded ? count : kPaxiError;
    }

    bool TimedOut() const { return m_timedOut; }

private:
    HANDLE m_device;
    Event m_done = Event::Create(ResetMode::Auto);
    OVERLAPPED m_overlapped{};
    bool m_timedOut = false;
};

bool IsHeaderValid(const MessageHeader& header, size_t received) {
    return received == header.bodyLength + sizeof header && header.command == kAccountResponseCommand &&
           header.reserved == 0;
}

bool IsTerminated(std::span<const char> field) { return std::ranges::find(field, '\0') != field.end(); }

bool AreFieldsValid(const LocalSystemAccount& account) {
    return IsTerminated(account.UserName) && IsTerminated(account.Password);
}

uint32_t ParseAccountReply(ByteView reply, LocalSystemAccount& account) {
    const auto status = ReadRecord<uint32_t>(reply, sizeof(MessageHeader));
    if (!status) return kAccountFailed;
    if (*status != 0) return *status;

    auto response = ReadRecord<VELM_GET_LOCAL_SYSTEM_ACCOUNT_RESPONSE>(reply);
    if (!response) return kAccountFailed;
    const WipeOnExit wipe(*response);
    if (!IsHeaderValid(response->header, reply.size()) || !AreFieldsValid(response->account)) return kAccountFailed;
    account = response->account;
    return kAccountOk;
}

}  // namespace

std::string GetPaxiErrorText(DWORD error) { return SystemErrorText(error); }

void PrintPaxiError(const char* caption, DWORD error) {
    Print(Format("%s (%d): %s\n", caption, error, GetPaxiErrorText(error)));
}

void PrintLocalSystemAccount(const LocalSystemAccount& account) {
    Print("Local Account:\n");
    Print(Format("\tUsername: %s\n", FieldText(account.UserName)));
}

void PAXIWin::Report(const char* what, DWORD error) const {
    if (!m_verbose) return;
    Print("PAXI Error: ");
    error != 0 ? PrintPaxiError(what, error) : Print(Format("%s\n", what));
}

std::optional<std::string> PAXIWin::FindDevicePath() const {
    const Owned<HDEVINFO, SetupDiDestroyDeviceInfoList> devices(
        SetupDiGetClassDevsA(&PAXI_DEVICE_INTERFACE_GUID, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!devices) {
        Report("SetupDiGetClassDevs ", GetLastError());
        return std::nullopt;
    }

    SP_DEVICE_INTERFACE_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(devices.Get(), nullptr, &PAXI_DEVICE_INTERFACE_GUID, index, &device); ++index) {
        DWORD size = 0;
        if (!SetupDiGetDeviceInterfaceDetailA(devices.Get(), &device, nullptr, 0, &size, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            Report("Get interface detail", GetLastError());
            continue;
        }
        // The zeroes beyond `size` end the path whatever the system writes.
        using Detail = SP_DEVICE_INTERFACE_DETAIL_DATA_A;
        const LocalMemory<Detail> detail(static_cast<Detail*>(LocalAlloc(LPTR, size + sizeof(Detail))));
        if (!detail) {
            Report("Memory Allocation Error");
            continue;
        }
        detail->cbSize = sizeof(Detail);
        if (SetupDiGetDeviceInterfaceDetailA(devices.Get(), &device, detail.Get(), size, nullptr, nullptr)) {
            return reinterpret_cast<const char*>(detail.Get()) + offsetof(Detail, DevicePath);
        }
        Report("Get interface detail", GetLastError());
    }
    return std::nullopt;
}

bool PAXIWin::Connect() {
    if (m_connected) Disconnect();

    const auto path = FindDevicePath();
    if (!path) {
        Report("Cannot find PAXI device.");
        return false;
    }
    m_device = File::Open(*path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED);
    if (!m_device) {
        Report("Cannot establish a handle to the PAXI driver.", GetLastError());
        return false;
    }
    m_connected = true;

    ControlReply reply{};
    if (DeviceControl(IOCTL_PAXI_GET_VERSION, {}, reply) != sizeof reply) {
        Report("Failed to get PAXI driver version.");
        Disconnect();
        return false;
    }
    if (m_verbose) {
        const auto [major, minor, hotfix, build] = *ReadRecord<DriverVersion>(reply);
        Print("Connected to PAXI driver, version:");
        Print(Format("%d.%d.%d.%d\n", major, minor, hotfix, int{build}));
    }

    if (DeviceControl(IOCTL_PAXI_CONNECT_CLIENT, BytesOf(m_client), reply) != sizeof reply) {
        Report("Failed to connect to PAXI VELM client.");
        return false;
    }
    m_maxMessageLength = *ReadRecord<uint32_t>(reply);
    return true;
}

void PAXIWin::Disconnect() {
    m_device.Close();
    m_connected = false;
    m_maxMessageLength = 0;
}

uint32_t PAXIWin::DeviceControl(DWORD code, ByteView input, ControlReply& output) const {
    const auto control = [&](OVERLAPPED* overlapped) {
        return DeviceIoControl(m_device.Get(), code, const_cast<uint8_t*>(input.data()),
                               static_cast<DWORD>(input.size()), output, sizeof output, nullptr, overlapped);
    };
    const uint32_t count = Transfer(m_device.Get()).Run(control, INFINITE);
    if (count == kPaxiError) Report("I/O control command", GetLastError());
    return count;
}

uint32_t PAXIWin::Receive(ByteSpan buffer, DWORD timeoutMs) {
    const auto read = [&](OVERLAPPED* overlapped) {
        return ReadFile(m_device.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, overlapped);
    };
    const uint32_t count = Transfer(m_device.Get()).Run(read, timeoutMs);
    if (count == kPaxiError) Report("ReadFile", GetLastError());
    if (count == 0) Disconnect();
    return count;
}

uint32_t PAXIWin::Send(ByteView message, DWORD timeoutMs) {
    const auto write = [&](OVERLAPPED* overlapped) {
        return WriteFile(m_device.Get(), message.data(), static_cast<DWORD>(message.size()), nullptr, overlapped);
    };
    Transfer transfer(m_device.Get());
    const uint32_t count = transfer.Run(write, timeoutMs);
    if (count == kPaxiError) Report("WriteFile ", GetLastError());
    if (transfer.TimedOut()) Report("WriteFile timed out");
    if (count == 0) Disconnect();
    return count;
}

uint32_t QueryLocalSystemAccount(PAXI& client, LocalSystemAccount* account) {
    const VELM_GET_LOCAL_SYSTEM_ACCOUNT_REQUEST request;
    if (client.Send(BytesOf(request), INFINITE) != sizeof request) return kAccountFailed;

    Bytes reply(std::min(client.GetMaxMessageLength(), kMessageLimit));
    const WipeOnExit wipe(reply);
    const uint32_t received = client.Receive(reply, kReplyTimeoutMs);
    if (received > reply.size()) return kAccountFailed;
    return ParseAccountReply(ByteView(reply).first(received), *account);
}

uint32_t GetLocalSystemAccount(LocalSystemAccount* account) {
    PAXIWin client;
    if (!client.Connect()) return kAccountFailed;
    return account ? QueryLocalSystemAccount(client, account) : kAccountNullPointer;
}

}  // namespace tarnex
