#include "package/TemporaryFile.h"

#include "common/Folders.h"

namespace tarnex {

File CreateFileAnew(const std::string& path) {
    if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return {};
    // Without the flag, a link to a file that does not exist yet would be followed.
    return File::Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

TemporaryFile::TemporaryFile(const std::string& path) : m_file(CreateFileAnew(path)), m_path(m_file ? path : "") {}

TemporaryFile::~TemporaryFile() {
    m_file.Close();
    if (*this) DeleteFileA(Path());
}

bool TemporaryFile::Fill(ByteView content) {
    const File file = std::move(m_file);
    return file.Write(content) && FlushFileBuffers(file.Get());
}

bool TemporaryFile::MoveOver(const std::string& target) {
    if (!MoveFileExA(Path(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
    m_path.clear();
    return true;
}

std::string InWorkingFolder(const std::string& name) {
    const auto folder = WorkingFolder();
    return folder ? *folder + name : "";
}

}  // namespace tarnex
