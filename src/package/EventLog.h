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
            Log(failureText, error);
            return false;
        }
    }

    // The same for the body of a Serialize. The archive remembers the failure, so that the package can be refused.
    // What is not the fault of the data (an error of the disk, no memory) is thrown on.
    template <class Operation>
    void Attempt(const char* failureText, CArchive& archive, Operation operation) const {
        try {
            operation();
        } catch (const std::exception& error) {
            archive.MarkFailed();
            Log(failureText, error);
            if (!dynamic_cast<const CArchiveException*>(&error)) throw;
        }
    }

private:
    void Log(const char* failureText, const std::exception& error) const;

    uint32_t m_handle = 0;
};

}  // namespace tarnex
