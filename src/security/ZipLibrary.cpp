#include "security/ZipLibrary.h"

#include <zlib.h>

#include <memory>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

static_assert(CZipLibrary::kNoMemory == Z_MEM_ERROR);

constexpr char kLibraryName[] = "zlib1.dll";

// Buffers are one byte longer than the data, and zlib counts in 32 bits.
constexpr uint64_t kLengthLimit = 0xFFFFFFFE;

Library LoadZlib() {
    // Without a folder the path would be relative, and the library searched for.
    if (const auto product = ReadTextSetting(eProductFolder, MAX_PATH); product && !product->empty()) {
        if (Library zlib(JoinPath(*product, "bin\\") + kLibraryName); zlib) return zlib;
    }
    const auto folder = ProgramFolder();
    return folder ? Library(*folder + kLibraryName) : Library();
}

// compress and uncompress take the same arguments.
int32_t CallCodec(const Library& zlib, const char* name, uint8_t* dest, uint32_t* destLength, ByteView source) {
    decltype(&compress) codec;
    if (!zlib.Find(name, codec)) return CZipLibrary::kFailed;
    uLongf length = *destLength;
    const int status = codec(dest, &length, source.data(), static_cast<uLong>(source.size()));
    *destLength = length;
    return status;
}

// Not cleared: only the pages that get data are ever touched.
std::unique_ptr<uint8_t[]> Allocate(size_t size) { return std::make_unique_for_overwrite<uint8_t[]>(size); }

int32_t Pack(const CZipLibrary& zip, const File& source, const File& dest) {
    const uint64_t size = source.Size().value_or(0);
    if (size == 0 || size >= kLengthLimit) return CZipLibrary::kFailed;
    const auto plain = Allocate(size);
    if (!source.ReadExact({plain.get(), size})) return CZipLibrary::kFailed;

    ZipFileHeader header{};
    header.uncompressedLength = static_cast<uint32_t>(size);
    header.compressedLength = header.uncompressedLength + 1;
    const auto packed = Allocate(header.compressedLength);
    const int32_t status = zip.Compress(packed.get(), &header.compressedLength, plain.get(), header.uncompressedLength);
    if (status != Z_OK) return status;

    std::string version;
    if (!zip.GetZlibVersion(version)) return CZipLibrary::kFailed;
    SetFieldCut(header.version, version);
    const bool written = dest.Write(BytesOf(header)) && dest.Write(ByteView(packed.get(), header.compressedLength));
    return written ? Z_OK : CZipLibrary::kFailed;
}

bool IsReadable(const CZipLibrary& zip, const ZipFileHeader& header, uint64_t fileSize) {
    std::string version;
    return header.uncompressedLength < kLengthLimit && header.compressedLength + sizeof header == fileSize &&
           CZipLibrary::CanYield(header.compressedLength, header.uncompressedLength) && zip.GetZlibVersion(version) &&
           FieldText(header.version) == version;
}

int32_t Unpack(const CZipLibrary& zip, const File& source, const File& dest) {
    const auto size = source.Size();
    ZipFileHeader header{};
    if (!size || !source.ReadExact(WritableBytesOf(header)) || !IsReadable(zip, header, *size)) {
        return CZipLibrary::kFailed;
    }
    const auto packed = Allocate(header.compressedLength);
    if (!source.ReadExact({packed.get(), header.compressedLength})) return CZipLibrary::kFailed;

    uint32_t length = header.uncompressedLength + 1;
    const auto plain = Allocate(length);
    const int32_t status = zip.Uncompress(plain.get(), &length, packed.get(), header.compressedLength);
    if (status != Z_OK) return status;
    return dest.Write(ByteView(plain.get(), length)) ? Z_OK : CZipLibrary::kFailed;
}

int32_t ConvertFile(const CZipLibrary& zip, decltype(Pack) convert, const char* sourcePath, const char* destPath) try {
    if (!sourcePath || !destPath) return CZipLibrary::kFailed;
    const File source = File::OpenRead(sourcePath);
    if (!source) return CZipLibrary::kFailed;
    const File dest = File::Create(destPath);
    return dest ? convert(zip, source, dest) : CZipLibrary::kFailed;
} catch (const std::exception&) {
    return CZipLibrary::kFailed;
}

}  // namespace

CZipLibrary::CZipLibrary() : m_zlib(LoadZlib()) {}

int32_t CZipLibrary::Compress(uint8_t* dest, uint32_t* destLength, const uint8_t* source, uint32_t sourceLength) const {
    std::fill_n(dest, *destLength, 0);
    return CallCodec(m_zlib, "compress", dest, destLength, {source, sourceLength});
}

int32_t CZipLibrary::Uncompress(uint8_t* dest, uint32_t* destLength, const uint8_t* source,
                                uint32_t sourceLength) const {
    return CallCodec(m_zlib, "uncompress", dest, destLength, {source, sourceLength});
}

bool CZipLibrary::GetZlibVersion(std::string& version) const {
    version.clear();
    decltype(&zlibVersion) query;
    if (!m_zlib.Find("zlibVersion", query)) return false;
    version = query();
    return true;
}

int32_t CZipLibrary::CompressFile(const char* sourcePath, const char* destPath) const {
    return m_zlib ? ConvertFile(*this, Pack, sourcePath, destPath) : kFailed;
}

int32_t CZipLibrary::UncompressFile(const char* sourcePath, const char* destPath) const {
    return m_zlib ? ConvertFile(*this, Unpack, sourcePath, destPath) : kFailed;
}

}  // namespace tarnex
