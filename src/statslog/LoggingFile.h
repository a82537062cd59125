#pragma once

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "platform/File.h"
#include "suite/KovraStatistics.h"

namespace tarnex {

// The connection statistics log: one HTML file at a time, put together from the suite's templates and generated rows.
// Programs read stored logs, so the generated fragments stay as they are, unbalanced tags included.
// Once the advanced-logging thread runs, only that thread may use the object.
class CLoggingFile {
public:
    enum LogInfoOperation { GET_LOGINFO, SET_LOGINFO };

    // What UpdateLog leaves in its status.
    static constexpr int kLogExpired = 0;
    static constexpr int kLogGoesOn = 101;

    CLoggingFile() { m_adapter.id = kNoAdapter; }
    virtual ~CLoggingFile() = default;

    HINSTANCE SetInstanceHandle(const HINSTANCE* instance) { return m_instance = *instance; }

    // LoggingInfo.cpp: the log's registry values. A REG_DWORD travels as decimal text; a failed read leaves `text`.
    static void QueryLoggingInfoInRegistry(LogInfoOperation operation, DWORD type, const char* name, std::string& text);
    // A value that cannot be read is empty, or 0.
    static std::string ReadInfoText(const char* name, DWORD type);
    static int32_t ReadInfoNumber(const char* name);
    static void WriteInfoNumber(const char* name, uint32_t value);
    // "LogFreq" below 1, which is also what a missing value reads as, counts as a second.
    static int32_t PassSeconds(int32_t frequency) { return std::max(frequency, 1); }
    void GetRegistryValues();
    std::string GetLogFilePath() const { return m_logFolder; }
    std::string GetTemplateFolder() const { return m_templateFolder; }

    // LoggingFile.cpp: the life of a log.
    bool StartLogging();
    bool Init_ResumeLogging();
    void StopLogging();
    // The file stays open when only the header could not be copied.
    bool OpenLogFile(const std::string& name);
    // Completes the log and gives it its dated name. After a failure it is closed, but keeps the working name.
    bool CloseLogFile(bool switchOff);
    bool IsLogFileOpen() const { return static_cast<bool>(m_file); }
    bool IsLogTimeExpired();

    // LoggingTick.cpp: one pass. Without an adapter the result is false and the status untouched.
    bool UpdateLog(int* status);

    // AdapterTexts.cpp
    bool InitAdapter();
    std::string GetAdapterMacString() const;
    std::string GetApMacString() const;
    static std::string GetSecurityString(uint32_t cipher);
    // Also chooses the statistics table.
    std::string GetBandString();
    std::string GetDriverVersionString() const;
    std::string GetFirmwareVersionString() const;
    std::string GetIpAddressString();
    std::string GetBusTypeString() const;
    std::string GetInRangeString() const;
    bool IsSameAdapter() const { return GetAdapterMacString() == m_adapterMac; }
    void RefreshIpAddress() { m_ipAddress = GetIpAddressString(); }

    // One table's head or row, whichever table the band has chosen.
    bool AppendTable5GHzHead() { return AppendTableHead(Table::FiveGHz); }
    bool AppendTable11bHead() { return AppendTableHead(Table::Dot11b); }
    bool AppendTable11gHead() { return AppendTableHead(Table::Dot11g); }
    void WriteStatisticsRow() { WriteRow(Table::FiveGHz); }
    void WriteStatisticsRow11b() { WriteRow(Table::Dot11b); }
    void WriteStatisticsRow11g() { WriteRow(Table::Dot11g); }

private:
    enum class Table { FiveGHz, Dot11b, Dot11g };
    struct TableLayout;

    static constexpr uint32_t kNoAdapter = 0xFFFFFFFF;
    static constexpr uint32_t kGreyRow = 0xDCDCDC;
    static constexpr uint32_t kWhiteRow = 0xFFFFFF;
    static constexpr char kEndOfTable[] = "<p><br></p></td></tr></table></center></div></body>";

    // LoggingFile.cpp
    static std::string BaseNameOfDay(const SYSTEMTIME& day);
    std::optional<std::string> WorkingPath(const std::string& name) const;
    std::string InLogFolder(const std::string& name) const { return m_logFolder + "\\" + name; }
    bool PinLogFolder();
    File OpenExclusively(const std::string& name, DWORD disposition) const;
    // The name in the log folder, without the folder.
    std::optional<std::string> MakeRotatedFileName(const std::string& baseName) const;
    bool MoveToDatedName(const std::string& name, const std::string& baseName) const;
    bool CreateWorkingFile(const std::string& name);
    bool ReopenWorkingFile(const std::string& name);
    bool IsFinishedLog() const;
    std::string DayOfEarlierLog(const std::string& name) const;
    bool HasTemplateFolder() const;
    void ResetLogState();
    void NoteAdapter();
    bool AppendTemplateFile(const char* name);
    bool AppendHeaderFile() { return AppendTemplateFile("\\header.htm"); }
    bool AppendTailendFile();

    // LoggingTick.cpp
    bool CheckConnectionChange();
    void WriteChangeOfAssociation(bool changed);
    void BeginTable();
    void WriteInformationBlocks();
    void WriteDateTimeBlock();
    void WriteAdapterInfo();
    void WriteConnectionInfo();
    void WriteUnassociatedRow();
    void WriteAssociatedRow();

    // StatisticsRows.cpp
    static const TableLayout& LayoutOf(Table table);
    bool AppendTableHead(Table table);
    void WriteRow(Table table);
    void BeginNewDay(Table table);
    void ReadStatistics(const TableLayout& layout);
    std::string RateCells(const TableLayout& layout) const;

    // AdapterTexts.cpp
    std::string AccessPointText(const KovraConnectionInfo& connection) const;
    bool HasAdapter() const { return m_adapter.id != kNoAdapter; }
    // A record of the adapter; zeroed when there is no adapter, or when the library does not fill it.
    template <class Record>
    Record Ask(uint32_t (*operation)(uint32_t, const ProfileApiHeader*, Record*)) const {
        Record record{};
        if (HasAdapter()) operation(m_adapter.id, &kHeaderOf<Record>, &record);
        return record;
    }

    HINSTANCE m_instance = nullptr;
    std::string m_logFolder;
    std::string m_templateFolder;

    // The log folder as it was when the log began, held while the log is open: its files are reached through it.
    PinnedFolder m_pinnedFolder;
    File m_file;
    std::string m_path;
    std::string m_workingName;
    // The day that the open log belongs to; empty until it has a date of its own.
    std::string m_baseName;
    bool m_blocksWritten = false;
    bool m_headWritten = false;
    Table m_table = Table::FiveGHz;
    uint32_t m_rowColour = 0;

    std::time_t m_startTime = 0;
    // Ticks that came after a pause, saw a change of association, and so did not record the elapsed time.
    uint32_t m_untimedTicks = 0;
    bool m_resumed = false;
    // The seconds that a resumed log had run before the service stopped; read at its first tick.
    std::optional<uint32_t> m_carriedElapsed;

    bool m_tickIdle = true;
    bool m_lastChange = false;
    KovraAdapterRecord m_adapter{};
    std::string m_adapterMac = "Error";
    std::string m_ipAddress;
    _QUELT_WLAN_PROFILE_V120 m_lastProfile{};

    KovraRateStatistics m_rates{};
    KovraLinkStatistics m_link{};
    uint32_t m_extendedSupport = 0;
    KovraExtendedRateStatistics m_extendedRates{};
};

}  // namespace tarnex
