#pragma once

#include <exception>
#include <string>

#include "platform/Archive.h"

namespace tarnex {

// The package classes' own trace channel. Only the thread that imports packages uses it, so it has no lock.
class CEventLog : public CObject {
public:
    CEventLog() = default;
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;
    ~CEventLog() override { UnregisterChannel(); }

    // Registers the channel when it is not registered. The object lives until the process ends.
    static CEventLog* GetInstance();
    void UnregisterChannel();

    void Log(const std::string& text) const;

    // Runs the operation. When it throws, the text is logged with the exception's description and the result is false.
    template <class Operation>
    bool Attempt(const char* failureText, Operation operation) const {
        try {
            operation();
            return true;
        } catch (const std::exception& error) {
            Log(failureText + std::string(error.what()).substr(0, kDescriptionLimit));
            return false;
        }
    }

    // The same for the body of a Serialize. The archive remembers the failure, so that the package can be refused.
    template <class Operation>
    void Attempt(const char* failureText, CArchive& archive, Operation operation) const {
        if (!Attempt(failureText, operation)) archive.MarkFailed();
    }

private:
    static constexpr size_t kDescriptionLimit = 255;

    uint32_t m_handle = 0;
};

}  // namespace tarnex
