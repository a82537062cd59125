#include "platform/File.h"

#include <algorithm>

#include "platform/Path.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

DWORD BlockSize(size_t wanted) { return static_cast<DWORD>(std::min<size_t>(wanted, 16 << 20)); }

}  // namespace

File File::Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!FitsPath(path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    return File(CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

File File::OpenRead(const std::string& path, DWORD share) { return Open(path, GENERIC_READ, share, OPEN_EXISTING); }

File File::Create(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

File File::OpenAppend(const std::string& path, DWORD disposition) {
    return Open(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition);
}

std::optional<size_t> File::Read(ByteSpan buffer) const {
    size_t total = 0;
    while (total < buffer.size()) {
        DWORD read = 0;
        if (!ReadFile(Get(), buffer.data() + total, BlockSize(buffer.size() - total), &read, nullptr)) {
            return std::nullopt;
        }
        if (read == 0) break;
        total += read;
    }
    return total;
}

std::optional<Bytes> File::ReadToEnd(size_t limit) const {
    const auto size = Size();
    const auto position = Position();
    if (!size || !position) return std::nullopt;
    const uint64_t rest = *size - std::min(*size, *position);
    if (rest > limit) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }
    Bytes bytes(rest);
    const auto read = Read(bytes);
    if (!read) return std::nullopt;
    bytes.resize(*read);
    return bytes;
}

bool File::Write(ByteView bytes) const {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(Get(), bytes.data(), BlockSize(bytes.size()), &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return static_cast<bool>(*this);
}

bool File::Seek(int64_t distance, DWORD from) const {
    return SetFilePointerEx(Get(), LARGE_INTEGER{.QuadPart = distance}, nullptr, from);
}

std::optional<uint64_t> File::Position() const {
    LARGE_INTEGER position;
    if (!SetFilePointerEx(Get(), LARGE_INTEGER{}, &position, FILE_CURRENT)) return std::nullopt;
    return position.QuadPart;
}

std::optional<uint64_t> File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Get(), &size)) return std::nullopt;
    return size.QuadPart;
}

std::vector<FolderEntry> FindFiles(const std::string& pattern) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAA found;
    const Owned<HANDLE, FindClose> search(FindFirstFileA(pattern.c_str(), &found));
    if (!search) return entries;
    do {
        entries.push_back({FieldText(found.cFileName), found.dwFileAttributes});
    } while (FindNextFileA(search.Get(), &found));
    return entries;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool DeleteFileAnyway(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        const DWORD others = attributes & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesA(path.c_str(), others ? others : FILE_ATTRIBUTE_NORMAL);
    }
    return DeleteFileA(path.c_str());
}

}  // namespace tarnex
