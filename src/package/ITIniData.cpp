#include "package/ITIniData.h"

#include <ranges>

#include "package/KeyValue.h"

namespace tarnex {
namespace {

constexpr const char* kItemFiles[] = {"IT Admin\\ITSttngs.ini", "IT Admin\\AdSttngs.ini"};

}  // namespace

void CITIniData::Serialize(CArchive& archive) {
    CITData::Serialize(archive);
    m_log->Attempt("CITIniData serilizing:", archive, [&] { archive.Transfer(m_iniType); });
}

void CITIniData::SetIniType(uint32_t type) {
    m_iniType = type;
    m_itemFile = type < std::size(kItemFiles) ? kItemFiles[type] : "";
}

bool CITIniData::ParseIniLine(std::string_view line, std::string& key, std::string& value) {
    return SplitKeyValue(line, key, value);
}

std::vector<std::pair<std::string, std::string>> CITIniData::ReadIniEntries(const File& file) {
    const SharedBytes content = ReadWholeFile(file);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto characters : std::views::split(BytesText(content.View()), '\n')) {
        std::string_view line(characters.begin(), characters.end());
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (std::string key, value; ParseIniLine(line, key, value)) entries.emplace_back(key, value);
    }
    return entries;
}

}  // namespace tarnex
