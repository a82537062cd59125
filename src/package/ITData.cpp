#include "package/ITData.h"

#include <utility>

#include "suite/Settings.h"

namespace tarnex {
namespace {

constexpr uint32_t kProductFolderCapacity = 200;

}  // namespace

std::string CITData::ProductFolder() { return ReadTextSetting(eProductFolder, kProductFolderCapacity).value_or(""); }

void CITData::Serialize(CArchive& archive) {
    m_log->Attempt("ItData serilizing:", archive, [&] { archive.Transfer(m_kindWord); });
}

void WriteExclusiveFile(const std::string& path, ByteView content) {
    const File file = File::Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file || !file.Write(content)) throw CFileException();
}

SharedBytes ReadWholeFile(const File& file) {
    const auto size = file.Size();
    if (!size) throw CFileException();
    if (!std::in_range<uint32_t>(*size)) throw CFileException(ERROR_FILE_TOO_LARGE);
    const auto content = SharedBytes::Make(*size, [&](ByteSpan buffer) { return file.Read(buffer); });
    if (!content) throw CFileException();
    return *content;
}

}  // namespace tarnex
