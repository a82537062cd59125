/*
 * Keeps the simulated machine's state in the registry, where separate processes can share it. A
 * Node is a path under one root key; reads leave a missing key missing, and writes create it.
 * Faults, reparse points and oplocks are nodes too, which one process sets and another looks up.
 * Publish and Subscription pass messages through a ring of values under a second key. Sequences
 * that read a value and write it back take MachineLock, because single accesses do not exclude
 * each other.
 */
#include "sim/state/Machine.h"

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace sim {
namespace {

const char kRoot[] = "Software\\Quelt\\Sim\\";
constexpr size_t kTextLimit = 1 << 20;

// A channel is a ring of registry values, so that waiting for it costs no processor time.
constexpr DWORD kChannelSlots = 4096;

// Creates the key if need be, so publisher and subscriber may come in either order.
CRegApi OpenChannel(const std::string& channel) {
    CRegApi key;
    key.CreateKey(HKEY_LOCAL_MACHINE, "Software\\QueltSimChannels\\" + channel, KEY_ALL_ACCESS);
    return key;
}

// The number of messages ever published, or 0 for a new channel. It may wrap around, because 4096
// divides the range of a DWORD and the slots go on in sequence.
DWORD Published(const CRegApi& channel) {
    DWORD count = 0;
    channel.QueryValue("Count", count);
    return count;
}

// Wine touches a megabyte of every new thread's stack. The machine's threads live in the service's process, and would
// be a sixth of its memory.
void DiscardUnusedStack() {
    // The stack grows downwards, so the range runs from 960 KB to 32 KB below this frame, 928 KB
    // in all. The 32 KB nearest the frame are left out for calls in progress.
    constexpr uintptr_t kTouched = 960 << 10, kInUse = 32 << 10;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    VirtualAlloc(reinterpret_cast<void*>(here - kTouched), kTouched - kInUse, MEM_RESET, PAGE_READWRITE);
}

Node FaultOf(const std::string& operation) { return Node("Faults").Child(operation); }

// Whether a held call may go through, as one of the first few.
bool Passes(const Node& fault) {
    // Keeps two callers from using the same pass. With one pass left, the first call stores 0 and
    // goes through, and the next is held.
    const MachineLock lock;
    const DWORD passes = fault.Number("Passes").value_or(0);
    if (passes != 0) fault.Set("Passes", passes - 1);
    return passes != 0;
}

Node ShownFiles() { return Node("Files"); }
Node ReparsePoints() { return ShownFiles().Child("ReparsePoints"); }
Node ReparseIdentities() { return ShownFiles().Child("ReparseIdentities"); }
Node Oplocks() { return ShownFiles().Child("Oplocks"); }

// One form for every path of a file: its full path in capitals, without the prefix of a long path or a backslash at
// its end.
std::string PathKey(const std::string& path) {
    // "\\?\C:\temp" and "c:\Temp\" both end up as "C:\TEMP". The loop below stops at three
    // characters, so that "C:\" keeps its backslash.
    std::string full = path.starts_with("\\\\?\\") ? path.substr(4) : path;
    char expanded[MAX_PATH];
    // The function returns 0 on failure and the size it needs if the buffer is too small. In both
    // cases the path is used as it was given.
    if (const DWORD length = GetFullPathNameA(full.c_str(), MAX_PATH, expanded, nullptr); length && length < MAX_PATH) {
        full = expanded;
    }
    while (full.size() > 3 && full.ends_with('\\')) full.pop_back();
    return ToUpper(full);
}

// The volume and the index on it of what the handle is open at: a point keeps it when it is renamed, and what is made
// at its name later has another.
std::string IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    // An empty identity means unknown. Stored for a reparse point, it makes ShownReparseTag go by
    // the path alone.
    if (!GetFileInformationByHandle(file, &information)) return "";
    return Format("%08X-%08X%08X", information.dwVolumeSerialNumber, information.nFileIndexHigh,
                  information.nFileIndexLow);
}

}  // namespace

CRegApi Node::Open() const {
    CRegApi key;
    key.OpenKey(HKEY_LOCAL_MACHINE, kRoot + m_path, KEY_ALL_ACCESS);
    return key;
}

CRegApi Node::Create() const {
    CRegApi key;
    key.CreateKey(HKEY_LOCAL_MACHINE, kRoot + m_path, KEY_ALL_ACCESS);
    return key;
}

std::vector<Node> Node::Children() const {
    std::vector<Node> children;
    for (const auto& name : Open().SubKeys()) {
        Node& child = children.emplace_back(Child(name));
        // The kept handle spares Read from opening the key again for every value.
        child.m_listed = std::make_shared<const CRegApi>(child.Open());
    }
    return children;
}

std::string Node::Name() const { return FileNameOf(m_path); }

bool Node::Exists() const { return static_cast<bool>(Open()); }

void Node::Erase() const { DeleteKeyTree(HKEY_LOCAL_MACHINE, kRoot + m_path); }

// Tries the handle kept by Children first. ERROR_KEY_DELETED also stands for having no such
// handle, so one test covers both cases, and the key is then opened by its path. A node erased and
// made anew is thus read in its new form. Any other failure, such as a missing value, gives
// nullopt.
template <class Value, class... Limit>
std::optional<Value> Node::Read(const std::string& name, Limit... limit) const {
    Value value{};
    LSTATUS status = m_listed ? m_listed->QueryValue(name, value, limit...) : ERROR_KEY_DELETED;
    if (status == ERROR_KEY_DELETED) status = Open().QueryValue(name, value, limit...);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<DWORD> Node::Number(const std::string& name) const { return Read<DWORD>(name); }

std::optional<std::string> Node::Text(const std::string& name) const { return Read<std::string>(name, kTextLimit); }

std::optional<Bytes> Node::Data(const std::string& name) const { return Read<Bytes>(name); }

void Node::Set(const std::string& name, DWORD value) const { Create().SetValue(name, value); }

void Node::Set(const std::string& name, const std::string& text) const { Create().SetValue(name, text); }

void Node::SetData(const std::string& name, ByteView data) const { Create().SetValue(name, REG_BINARY, data); }

void Node::Add(const std::string& name, int change) const {
    const MachineLock lock;
    // A missing value counts as 0. A negative change works through unsigned wraparound: 5 and -1
    // give 4.
    Set(name, Number(name).value_or(0) + change);
}

void Node::Unset(const std::string& name) const { Open().DeleteValue(name); }

// Gives the status with which the operation is to fail, or nothing if it is to do its normal work.
// May block for as long as the operation is held.
std::optional<DWORD> Fault(const char* operation) {
    const Node fault = FaultOf(operation);
    if (!fault.Exists()) return std::nullopt;

    // The wait happens outside the machine lock, since Mend needs that lock to release the caller.
    // Mend erases the node, so a released call then finds no status and goes on normally.
    if (fault.Flag("Held") && !Passes(fault)) {
        Journal("held %s", operation);
        while (fault.Flag("Held")) Sleep(10);
    }

    const MachineLock lock;
    const DWORD times = fault.Number("Times").value_or(INFINITE);
    if (times == 0) return std::nullopt;
    // Counts down to 0, at which the fault stays but no longer takes effect. INFINITE is left as
    // it is.
    if (times != INFINITE) fault.Set("Times", times - 1);
    return fault.Number("Status");
}

void Fail(const std::string& operation, DWORD status, DWORD times) {
    const MachineLock lock;
    FaultOf(operation).Set("Times", times);
    FaultOf(operation).Set("Status", status);
}

void Hold(const std::string& operation, DWORD passes) {
    // Passes reads its number under the same lock, so a caller who already sees the hold still
    // gets the new number. A status set by Fail remains and applies to the calls let through.
    const MachineLock lock;
    FaultOf(operation).Set("Passes", passes);
    FaultOf(operation).Set("Held", 1);
}

void Mend(const std::string& operation) {
    const MachineLock lock;
    FaultOf(operation).Erase();
}

void ShowAsReparsePoint(const std::string& path, DWORD tag) {
    // Opens the point itself and not its target, so that the identity is the point's own. The
    // backup flag is what lets a directory be opened.
    const File shown = File::Open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    // Written before the tag, which ShownReparseTag reads first, so whoever finds a new tag finds
    // its identity too.
    ReparseIdentities().Set(PathKey(path), shown ? IdentityOf(shown.Get()) : "");
    ReparsePoints().Set(PathKey(path), tag);
}

std::optional<DWORD> ShownReparseTag(const std::string& path, HANDLE file) {
    const std::string key = PathKey(path);
    const auto tag = ReparsePoints().Number(key);
    const auto identity = ReparseIdentities().Text(key);
    // If a marked folder is renamed and another made under its name, the identities differ and the
    // new folder shows no tag.
    if (!tag || (identity && !identity->empty() && *identity != IdentityOf(file))) return std::nullopt;
    return tag;
}

void HoldOplock(const std::string& path) { Oplocks().Set(PathKey(path), 1); }

void ReleaseOplock(const std::string& path) { Oplocks().Unset(PathKey(path)); }

bool IsOplocked(const std::string& path) { return Oplocks().Number(PathKey(path)).has_value(); }

// Releasing an oplock removes a value but not its key, so this stays true after the last one is
// released.
bool AnyFileShownOtherwise() { return ShownFiles().Exists(); }

void JournalText(const std::string& line) {
    // Opening the file and taking the mutex can change the thread's last error. It is put back
    // after the mutex is released, so that a caller may journal without losing its error code.
    const DWORD error = GetLastError();
    {
        // Wine's append is a seek and a write, so two writers could overwrite each other.
        const MutexLock lock("Global\\QUELT_SIM_JOURNAL");
        File::OpenAppend(kJournalFile).Write(line + "\n");
    }
    SetLastError(error);
}

void Publish(const std::string& channel, const std::string& message) {
    const MachineLock lock;
    const CRegApi key = OpenChannel(channel);
    const DWORD count = Published(key);
    // The message goes in before the count is raised, since subscribers read slots up to the
    // count. At a count of 4097 it lands in slot 1, whose earlier message is lost, so a subscriber
    // must not fall more than 4096 messages behind.
    key.SetValue(std::to_string(count % kChannelSlots), REG_BINARY, TextBytes(message));
    key.SetValue("Count", count + 1);
}

// Starts at the present count, so messages published earlier are not delivered. The thread starts
// in the body, after the channel, the receiver and the position are set.
Subscription::Subscription(const std::string& channel, std::function<void(const std::string&)> receiver)
    : m_channel(OpenChannel(channel)), m_receiver(std::move(receiver)), m_next(Published(m_channel)) {
    m_thread = Thread::Start([this] { return Deliver(); });
}

Subscription::~Subscription() {
    // The thread uses this object's members, so it has to end before they are destroyed.
    m_stop.Set();
    m_thread.Join();
}

DWORD Subscription::Deliver() {
    DiscardUnusedStack();
    const Event changed = Event::Create(ResetMode::Auto);
    do {
        // Asked for before the count is compared. A message that arrives after the comparison then
        // still signals the event; in the reverse order it could go unnoticed until the next one.
        // A request serves for one change, so each round makes a new one.
        RegNotifyChangeKeyValue(m_channel.Get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed.Get(), TRUE);
        // Looks for the stop signal before each message, so a long backlog does not delay the
        // destructor.
        for (; m_next != Published(m_channel) && !m_stop.Wait(0); ++m_next) {
            Bytes message;
            m_channel.QueryValue(std::to_string(m_next % kChannelSlots), message);
            m_receiver(std::string(BytesText(message)));
        }
    } while (WaitAny({m_stop.Get(), changed.Get()}) == WAIT_OBJECT_0 + 1);
    return 0;
}

}  // namespace sim
