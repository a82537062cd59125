#include "package/ITAdapter.h"

#include "package/ItemField.h"
#include "platform/Format.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

using Values = ItAdapterValues;

constexpr ItemField<Values> kFields[] = {
    {"AdhocChannel52", &Values::AdhocChannel52, eKovra10_0},
    {"AdhocChannel24", &Values::AdhocChannel24, eKovra10_0},
    {"Throughput", &Values::Throughput, eKovra10_0},
    {"MixedMode", &Values::MixedMode, eKovra10_0},
    {"PowerMode", &Values::PowerMode, eKovra10_0},
    {"TransmitPower", &Values::TransmitPower, eKovra10_0},
    {"DadavavuMode", &Values::DadavavuMode, eKovra10_0},
    {"RadioMeasurement", &Values::RadioMeasurement, eKovra10_0},
    {"Preamble", &Values::Preamble, eKovra10_0},
    {"DataRate", &Values::DataRate, eKovra10_0},
    {"ATIMWindow", &Values::ATIMWindow, eKovra10_0},
    {"QosAdhocMode", &Values::QosAdhocMode, eKovra10_0},
    {"RoamingAggressiveness", &Values::RoamingAggressiveness, eKovra10_0},
    {"11nMode", &Values::Dot11nMode, eKovra11_0, 1, 1},
    {"11nChannelWidth", &Values::Dot11nChannelWidth, eKovra11_0},
    {"11nChannelWidth24", &Values::Dot11nChannelWidth24, eKovra12_0, 0, 1},
    {"FatChannelIntolerant", &Values::FatChannelIntolerant, eKovra12_0},
};

// The INI form has an order of its own.
constexpr struct {
    FormatFor<uint32_t> format;
    uint32_t Values::*member;
} kIniLines[] = {
    {"DadavavuMode=%ld", &Values::DadavavuMode},
    {"Throughput=%ld", &Values::Throughput},
    {"MixedMode=%ld", &Values::MixedMode},
    {"PowerMode=%d", &Values::PowerMode},
    {"TransmitPower=%d", &Values::TransmitPower},
    {"AdhocChannel24=%d", &Values::AdhocChannel24},
    {"AdhocChannel52=%d", &Values::AdhocChannel52},
    {"RadioMeasurement=%ld", &Values::RadioMeasurement},
    {"Preamble=%ld", &Values::Preamble},
    {"DataRate=%ld", &Values::DataRate},
    {"ATIMWindow=%ld", &Values::ATIMWindow},
    {"QosAdhocMode=%ld", &Values::QosAdhocMode},
    {"RoamingAggressiveness=%ld", &Values::RoamingAggressiveness},
    {"11nMode=%ld", &Values::Dot11nMode},
    {"11nChannelWidth=%ld", &Values::Dot11nChannelWidth},
    {"11nChannelWidth24=%ld", &Values::Dot11nChannelWidth24},
    {"FatChannelIntolerant=%ld", &Values::FatChannelIntolerant},
};
static_assert(std::size(kFields) == 17 && std::size(kIniLines) == 17);

}  // namespace

CITAdapter::CITAdapter() {
    SetIniType(eAdapterIni);
    for (const auto& field : kFields) field.Reset(m_values, field.initial);
}

CITAdapter& CITAdapter::operator=(const CITAdapter& other) {
    m_values = other.m_values;
    return *this;
}

void CITAdapter::Serialize(CArchive& archive) {
    CITIniData::Serialize(archive);
    m_log->Attempt("CKovraSso serializing:", archive, [&] {
        const FormatVersion version = RecordVersionOf(GetFormatVersion());
        for (const auto& field : kFields) field.Serialize(m_values, archive, version);
    });
}

bool CITAdapter::Save() {
    return m_log->Attempt("CITProfile serilizing error:", [&] {
        std::string text = "[ADAPTER_SETTINGS]\r\n";
        for (const auto& line : kIniLines) text += Format(line.format, m_values.*line.member) + "\r\n";
        WriteExclusiveFile(ItemPath(), TextBytes(text));
    });
}

bool CITAdapter::Export() {
    const File file = OpenWorkingCopy();
    if (!file) return false;
    return m_log->Attempt("CITProfile serilizing error:",
                          [&] { ParseFields(kFields, m_values, ReadIniEntries(file)); });
}

File CITAdapter::OpenWorkingCopy() const {
    const std::string path = ItemPath();
    File file = File::OpenRead(path);
    if (!file && GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!CopyDefaultFile()) return {};
        file = File::OpenRead(path);
    }
    if (!file) m_log->Log(Format("Can't open adstng.ini, err:%ld", GetLastError()));
    return file;
}

bool CITAdapter::CopyDefaultFile() const {
    const auto binFolder = ReadTextSetting(eBinFolder, MAX_PATH);
    if (!binFolder) {
        m_log->Log("Can't find bin path for adstng.ini.");
        return false;
    }
    const std::string source = *binFolder + "\\AdSttngs.ini";
    const std::string target = ProductFolder() + "\\IT Admin\\AdSttngs.ini";
    if (CopyFileA(source.c_str(), target.c_str(), FALSE)) return true;
    m_log->Log(Format("Can't copy adstng.ini from bin path to working folder:%ld.", GetLastError()));
    return false;
}

}  // namespace tarnex
