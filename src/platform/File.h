#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Handle.h"

namespace tarnex {

class PinnedFolder;

// Whether a file that has other names than the one it was opened by will do.
enum class SecondNames { Refused, Allowed };

// Which file an open handle reaches, whatever names it has: the same on every later open, also by another process.
struct FileIdentity {
    DWORD volumeSerialNumber;
    uint64_t fileIndex;

    bool operator==(const FileIdentity&) const = default;
};

// An open file. Its handle is never inheritable: the service starts programs for other accounts.
// After a failure GetLastError tells why.
class File : public Handle {
public:
    File() = default;

    static File Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags = FILE_ATTRIBUTE_NORMAL);
    // An existing file, for reading.
    static File OpenRead(const std::string& path, DWORD share = FILE_SHARE_READ);
    // A new or emptied file, for reading and writing; others may read.
    static File Create(const std::string& path);
    // Every write lands at the end, also when others append too.
    static File OpenAppend(const std::string& path, DWORD disposition = OPEN_ALWAYS);
    // For places where others may create files: a plain file with one name, never reached through a link. A reparse
    // point, a folder, a device, a file with a second name (unless `names` allows one) or one that a link leads to
    // under another name gives nothing, with ERROR_CANT_ACCESS_FILE.
    static File OpenPlain(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                          SecondNames names = SecondNames::Refused);
    // An existing file, never through a reparse point at its name, without waiting for whoever holds an opportunistic
    // lock on it: while the lock's break is pending, nothing, with ERROR_OPLOCK_BREAK_IN_PROGRESS.
    static File OpenUnlessOplocked(const std::string& path, DWORD access, DWORD share);

    // The number of bytes read, which is less than asked for only at the end of the file.
    std::optional<size_t> Read(ByteSpan buffer) const;
    bool ReadExact(ByteSpan buffer) const { return Read(buffer) == buffer.size(); }
    // The rest of the file; nothing when that is more than `limit` bytes.
    std::optional<Bytes> ReadToEnd(size_t limit) const;

    // True only when everything was written.
    bool Write(ByteView bytes) const;
    bool Write(std::string_view text) const { return Write(TextBytes(text)); }

    bool Seek(int64_t distance, DWORD from = FILE_BEGIN) const;
    std::optional<uint64_t> Position() const;
    std::optional<uint64_t> Size() const;

    std::optional<FileIdentity> Identity() const;
    // Changes the attributes through this handle, which needs FILE_WRITE_ATTRIBUTES access. 0 is FILE_ATTRIBUTE_NORMAL.
    bool SetAttributes(DWORD attributes) const;

    // Gives this very file another name on its volume, never in place of an existing one. Needs DELETE access.
    bool Rename(const std::string& path) const;
    // The same, in place of a file that may be there, unless that one is read-only, open or a folder.
    bool RenameOver(const std::string& path) const;
    // The same, for the name `name` in `folder`, which lies on the file's volume.
    bool Rename(const PinnedFolder& folder, const std::string& name) const;

    // An entry of an open folder, reached through the folder's handle and never through a link: one that is a link is
    // opened itself. What is meanwhile done to the names on the folder's path changes nothing. `options` are those of
    // NtCreateFile, such as FILE_DIRECTORY_FILE.
    static File OpenInFolder(const File& folder, const std::wstring& name, DWORD access, DWORD share, ULONG options);
    // The file or folder goes when its last handle is closed; a folder must be empty by then. Needs DELETE access, and
    // for a read-only one FILE_READ_ATTRIBUTES and FILE_WRITE_ATTRIBUTES as well.
    bool MarkForDeletion() const;

private:
    friend class PinnedFolder;
    explicit File(HANDLE handle) : Handle(handle) {}
};

// A folder held open, in which files are reached by their names alone, relative to it: whatever a link on the folder's
// path leads to later, they stay in this very folder. Nobody may rename or delete it while it is held.
class PinnedFolder : public Handle {
public:
    PinnedFolder() = default;

    // Never through a reparse point at the folder itself, which, like anything that is not a folder on a disk, or one
    // that a link leads to under another name, gives nothing, with ERROR_CANT_ACCESS_FILE. Links on the way to it are
    // followed. Backslashes at the end are passed over, as a path to a file in the folder would.
    static PinnedFolder Open(const std::string& path);

    // As File::OpenPlain, for the file of this name in the folder.
    File OpenPlain(const std::string& name, DWORD access, DWORD share, DWORD disposition) const;
    // Whether anything of this name lies in the folder, also when that cannot be told for sure.
    bool Holds(const std::string& name) const;

private:
    explicit PinnedFolder(HANDLE handle) : Handle(handle) {}
};

struct FolderEntry {
    // The name in the code page of the file calls. Only when it is exact do they reach the entry by it: every character
    // has its own form there, no dot or blank ends it, which a path loses, and it is not a device's, which a path
    // opens.
    std::string name;
    DWORD attributes;
    bool exactName = true;
    // The 8.3 name that the volume keeps beside a longer one, when it keeps one and that one is exact.
    std::string shortName = {};
    // The name as the volume has it.
    std::wstring wideName = {};

    bool IsFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

// The entries that match a pattern, in the file system's order, "." and ".." included.
std::vector<FolderEntry> FindFiles(const std::string& pattern);
// The entries of a folder that is open with FILE_LIST_DIRECTORY, read through its handle, "." and ".." included. They
// carry no short names.
std::vector<FolderEntry> ListOpenFolder(const File& folder);

// Whether a file or folder of exactly this name exists.
bool PathExists(const std::string& path);

// Deletes a file, a read-only one as well.
bool DeleteFileAnyway(const std::string& path);
// The same for a file that a listing of the folder found, by its name as the volume has it.
bool DeleteFileAnyway(const std::string& folder, const FolderEntry& entry);

}  // namespace tarnex
