// Files with foreseeable names, in folders where other users can create files too.
#pragma once

#include <string>

#include "platform/File.h"

namespace tarnex {

// A package's profile store, on its way to the profile library.
constexpr char kTempStoreName[] = "ITProfiles.enc";

// Removes whatever has this name and creates a new file, for reading and writing; others may read. Nothing is ever
// written through a file or link that someone else has put there: if it cannot be removed, the creation fails.
File CreateFileAnew(const std::string& path);

// A file made anew, and deleted at the end of the scope.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Whether the file could be created.
    explicit operator bool() const { return !m_path.empty(); }
    const char* Path() const { return m_path.c_str(); }

    // Writes the whole content to the disk and closes the file, so that a library can open it.
    bool Fill(ByteView content);
    // Puts the filled file in the place of another on the same volume, in one step.
    bool MoveOver(const std::string& target);

private:
    File m_file;
    std::string m_path;
};

// The path of `name` in the service's working folder under the temporary folder. When that folder cannot be had it is
// empty, and nothing can be created.
std::string InWorkingFolder(const std::string& name);

}  // namespace tarnex
