// The simulated machine's state, which the stand-ins, simctl and the tests share across processes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace sim {

using namespace tarnex;

constexpr char kProductFolder[] = "C:\\Program Files\\Quelt\\WiFi\\";
constexpr char kBinFolder[] = "C:\\Program Files\\Quelt\\WiFi\\bin\\";
constexpr char kJournalFile[] = "C:\\sim\\journal.txt";
// While this file exists, every trace line of a process that started since is also appended to it.
constexpr char kTraceFile[] = "C:\\sim\\trace.txt";

// A key below HKLM\Software\Quelt\Sim. Writing creates it. sim/machine holds the state of a new sandbox.
class Node {
public:
    explicit Node(const std::string& path) : m_path(path) {}

    Node Child(const std::string& name) const { return Node(m_path + "\\" + name); }
    std::vector<Node> Children() const;
    std::string Name() const;
    bool Exists() const;
    void Erase() const;

    std::optional<DWORD> Number(const std::string& name) const;
    std::optional<std::string> Text(const std::string& name) const;
    std::optional<Bytes> Data(const std::string& name) const;
    bool Flag(const std::string& name) const { return Number(name).value_or(0) != 0; }

    void Set(const std::string& name, DWORD value) const;
    void Set(const std::string& name, const std::string& text) const;
    void SetData(const std::string& name, ByteView data) const;
    // Changes a counter in one step.
    void Add(const std::string& name, int change) const;
    void Unset(const std::string& name) const;

private:
    CRegApi Open() const;
    CRegApi Create() const;
    template <class Value, class... Limit>
    std::optional<Value> Read(const std::string& name, Limit... limit) const;

    std::string m_path;
    // Whoever lists children goes on to read them, and every opening is a round trip to Wine's server.
    std::shared_ptr<const CRegApi> m_listed;
};

// Held around a change that takes more than one step. A thread may take it again.
class MachineLock : MutexLock {
public:
    MachineLock() : MutexLock("Global\\QUELT_SIM_LOCK") {}
};

// Every operation of a stand-in begins by asking, under its own name, whether it was told to fail. While the operation
// is held, this does not return.
std::optional<DWORD> Fault(const char* operation);
// Makes the next `times` calls fail with `status`.
void Fail(const std::string& operation, DWORD status, DWORD times = INFINITE);
// Makes calls block, after the first `passes` ones. Each writes "held OPERATION" to the journal first.
void Hold(const std::string& operation, DWORD passes = 0);
void Mend(const std::string& operation);

// From now on, every handle that is opened at the path without following a reparse point tells, when asked, that it is
// one, with this tag; one opened otherwise is what the point leads to, here the very same folder or file. Wine shows a
// link as what it leads to and cannot make a junction. A question asked by the path alone is answered as before, as if
// the link had been put there after it was asked. The point is what lay at the path when this was called: what is made
// there once it has been moved away is none.
void ShowAsReparsePoint(const std::string& path, DWORD tag);
// The tag shown for the file open at a full path, given as GetFinalPathNameByHandle gives it.
std::optional<DWORD> ShownReparseTag(const std::string& path, HANDLE file);
// Someone holds an opportunistic lock on the file and does not let go of it: until it is released, an open of the file
// with access to its data, or a deletion by its name, waits for the lock's break, as on Windows, after writing "held
// oplock PATH" to the journal, and an open that asked not to wait completes at once, while the break is pending.
void HoldOplock(const std::string& path);
void ReleaseOplock(const std::string& path);
bool IsOplocked(const std::string& path);
// Whether anything of the above was asked for.
bool AnyFileShownOtherwise();

// The journal tells, a line each, what was done to the machine.
void JournalText(const std::string& line);
template <class... Args>
void Journal(FormatFor<Args...> format, const Args&... arguments) {
    JournalText(Format(format, arguments...));
}

// Sends a message to every subscription of the channel, in any process.
void Publish(const std::string& channel, const std::string& message);

// Receives what is published during its life, in order, on a thread of its own. The destructor waits for a delivery
// that is under way.
class Subscription {
public:
    Subscription(const std::string& channel, std::function<void(const std::string&)> receiver);
    ~Subscription();

private:
    DWORD Deliver();

    CRegApi m_channel;
    std::function<void(const std::string&)> m_receiver;
    DWORD m_next = 0;
    Event m_stop = Event::Create(ResetMode::Manual);
    Thread m_thread;
};

}  // namespace sim
