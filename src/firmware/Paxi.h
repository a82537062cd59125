// The client of the driver through which the host reaches the management firmware. It reports failures on standard
// output only.
#pragma once

#include <string>

#include "platform/Bytes.h"
#include "platform/File.h"

namespace tarnex {

constexpr GUID PAXI_DEVICE_INTERFACE_GUID = {
    0xE2D1FF34, 0x3458, 0x49A9, {0x88, 0xDA, 0x8E, 0x69, 0x15, 0xCE, 0x9B, 0xE5}};
constexpr GUID VELM_CLIENT_GUID = {0x12F80028, 0xB4B7, 0x4B2D, {0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C}};

constexpr DWORD IOCTL_PAXI_GET_VERSION = 0x8000E000;
constexpr DWORD IOCTL_PAXI_CONNECT_CLIENT = 0x8000E004;

// In place of a number of bytes.
constexpr uint32_t kPaxiError = 0xFFFFFFFF;

// The results of an account query. Any other is the firmware's own status.
constexpr uint32_t kAccountOk = 0;
constexpr uint32_t kAccountFailed = 1;
constexpr uint32_t kAccountNullPointer = 0x1003;

struct LocalSystemAccount {
    char UserName[33];
    char Password[33];
};
static_assert(sizeof(LocalSystemAccount) == 66);

// A connection to one client inside the firmware.
class PAXI {
public:
    explicit PAXI(const GUID& client) : m_client(client) {}
    virtual ~PAXI() = default;

    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    // Both give the number of bytes or kPaxiError. After a time-out, or with nothing transferred, they give 0 and
    // disconnect. Once they have returned, the driver no longer uses the buffer.
    virtual uint32_t Receive(ByteSpan buffer, DWORD timeoutMs) = 0;
    virtual uint32_t Send(ByteView message, DWORD timeoutMs) = 0;
    virtual uint32_t GetMaxMessageLength() const = 0;

protected:
    GUID m_client;
    bool m_connected = false;
    bool m_verbose = true;
    uint32_t m_maxMessageLength = 0;
};

class PAXIWin final : public PAXI {
public:
    explicit PAXIWin(const GUID& client = VELM_CLIENT_GUID) : PAXI(client) {}

    bool Connect() override;
    void Disconnect() override;
    uint32_t Receive(ByteSpan buffer, DWORD timeoutMs) override;
    uint32_t Send(ByteView message, DWORD timeoutMs) override;
    uint32_t GetMaxMessageLength() const override { return m_maxMessageLength; }

    HANDLE GetHandle() const { return m_device ? m_device.Get() : INVALID_HANDLE_VALUE; }

private:
    // Every control code is answered with five bytes.
    using ControlReply = uint8_t[5];

    std::optional<std::string> FindDevicePath() const;
    uint32_t DeviceControl(DWORD code, ByteView input, ControlReply& output) const;
    void Report(const char* what, DWORD error = 0) const;

    File m_device;
};

// Asks a connected client for the firmware's local account. `account` is written only on success.
uint32_t QueryLocalSystemAccount(PAXI& client, LocalSystemAccount* account);

std::string GetPaxiErrorText(DWORD error);
void PrintPaxiError(const char* caption, DWORD error);
// Leaves the password out.
void PrintLocalSystemAccount(const LocalSystemAccount& account);

// The same query over a connection of its own. The executable exports it for the suite's other programs.
extern "C" uint32_t GetLocalSystemAccount(LocalSystemAccount* account);

}  // namespace tarnex
