#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Library.h"

namespace tarnex {

// The start of a compressed file. A zlib stream follows, and ends the file.
struct ZipFileHeader {
    char version[10];  // of the writer's zlib
    uint16_t reserved;
    uint32_t compressedLength;
    uint32_t uncompressedLength;
};
static_assert(sizeof(ZipFileHeader) == 20 && offsetof(ZipFileHeader, compressedLength) == 12 &&
              offsetof(ZipFileHeader, uncompressedLength) == 16);

// zlib, loaded from the product's bin folder or else from the program's own. Operations give zlib's status, or kFailed
// when the library is missing or the failure is not zlib's.
class CZipLibrary {
public:
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = -1;
    static constexpr int32_t kNoMemory = -4;

    CZipLibrary();
    // Every instance has its own reference to the library.
    CZipLibrary(const CZipLibrary&) : CZipLibrary() {}
    CZipLibrary& operator=(const CZipLibrary&) { return *this; }
    virtual ~CZipLibrary() = default;

    // Ask before allocating a length that a file announces: deflate spends at least two bits on 258 bytes.
    static constexpr bool CanYield(uint64_t compressedLength, uint64_t uncompressedLength) {
        return uncompressedLength <= compressedLength * 1032;
    }

    // `destLength` takes the capacity and gives the length. Uncompress does not clear `dest`, nor need it cleared.
    int32_t Compress(uint8_t* dest, uint32_t* destLength, const uint8_t* source, uint32_t sourceLength) const;
    int32_t Uncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source, uint32_t sourceLength) const;
    bool GetZlibVersion(std::string& version) const;

    // Once the source is open the destination is replaced, also when the operation then fails.
    // Data that does not shrink gives zlib's buffer error.
    int32_t CompressFile(const char* sourcePath, const char* destPath) const;
    // Reads only what the same version of zlib wrote.
    int32_t UncompressFile(const char* sourcePath, const char* destPath) const;

private:
    Library m_zlib;
};

}  // namespace tarnex
