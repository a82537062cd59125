// The statistics tables: their heads, their rows, and the change of files at midnight.
#include <algorithm>

#include "platform/Clock.h"
#include "platform/Format.h"
#include "statslog/LoggingFile.h"

namespace tarnex {

// The cells' spans must match the columns of the head template.
struct CLoggingFile::TableLayout {
    const char* head;
    size_t rates;
    FormatFor<uint32_t> cell;
    // For the last rate of the last group.
    FormatFor<uint32_t> wideCell;
    bool extendedRates;
};

const CLoggingFile::TableLayout& CLoggingFile::LayoutOf(Table table) {
    static constexpr TableLayout kLayouts[] = {
        {"\\txrxfr5.htm", 8, "<td>%d</td>", "<td colspan=\"2\">%d</td>", true},
        {"\\txrxf11b.htm", 4, "<td colspan=\"2\"><p align=\"center\">%d</p></td>",
         "<td colspan=\"3\"><p align=\"center\">%d</p></td>", false},
        {"\\txrxf11g.htm", 12, "<td align=\"center\">%d</p></td>", "<td colspan=\"2\"><p align=\"center\">%d</p></td>",
         true},
    };
    return kLayouts[static_cast<size_t>(table)];
}

bool CLoggingFile::AppendTableHead(Table table) {
    m_rowColour = kGreyRow;
    if (table == Table::Dot11g) GetExtendedRateSupport(m_adapter.id, &m_extendedSupport);
    return AppendTemplateFile(LayoutOf(table).head);
}

void CLoggingFile::BeginNewDay(Table table) {
    if (CloseLogFile(false)) OpenLogFile("WLANTMPHTM.LOG");
    if (m_file) {
        WriteInformationBlocks();
        // The blocks chose a table afresh, but the rows to come must fit the head that is written here.
        m_table = table;
        AppendTableHead(table);
        m_headWritten = true;
    }
    m_baseName = BaseNameOfDay(Clock::LocalTime());
}

void CLoggingFile::ReadStatistics(const TableLayout& layout) {
    GetRateStatistics(m_adapter.id, &kHeaderOf<KovraRateStatistics>, &m_rates);
    GetLinkStatistics(m_adapter.id, &kHeaderOf<KovraLinkStatistics>, &m_link);
    if (!layout.extendedRates) return;
    GetExtendedRateSupport(m_adapter.id, &m_extendedSupport);
    m_extendedRates = {};
    if (m_extendedSupport) GetExtendedRateStatistics(m_adapter.id, &m_extendedRates);
}

std::string CLoggingFile::RateCells(const TableLayout& layout) const {
    const size_t rates = std::find(m_rates.rates, m_rates.rates + layout.rates, 0) - m_rates.rates;
    std::string html;
    const auto group = [&](const uint32_t* counters, FormatFor<uint32_t> lastCell) {
        for (size_t i = 0; i < rates; ++i) html += Format(i + 1 == layout.rates ? lastCell : layout.cell, counters[i]);
    };
    const auto extendedGroup = [&](const uint32_t* counters) {
        if (!layout.extendedRates) return;
        for (size_t i = 0; i < kKovraRateSlots; ++i) {
            html += Format(layout.cell, m_extendedRates.present[i] ? counters[i] : 0);
        }
    };
    group(m_rates.group1, layout.cell);
    extendedGroup(m_extendedRates.group1);
    group(m_rates.group2, layout.cell);
    group(m_rates.group3, layout.cell);
    extendedGroup(m_extendedRates.group2);
    group(m_rates.group4, layout.wideCell);
    return html;
}

// A row goes out in one write, so that a process that ends abruptly leaves whole rows.
void CLoggingFile::WriteRow(Table table) {
    const SYSTEMTIME now = Clock::LocalTime();
    if (BaseNameOfDay(now) != m_baseName) BeginNewDay(table);
    if (!m_file) return;

    const TableLayout& layout = LayoutOf(table);
    ReadStatistics(layout);
    if (const KovraLinkCode link = Ask(GetLinkState).state; link == eLinkNone || link == eLinkLost) {
        // A browser takes this text for a tag; the header template's style sheet makes it visible.
        m_file.Write(Format("<TR><td>%02d:%02d:%02d</td>", now.wHour, now.wMinute, now.wSecond) +
                     Format("<td nowrap align=center>%s</td>", "<Out of Range>"));
        return;
    }

    m_rowColour = m_rowColour == kGreyRow ? kWhiteRow : kGreyRow;
    std::string html =
        Format("<TR bgcolor=%X><td>%02d:%02d:%02d</td>", m_rowColour, now.wHour, now.wMinute, now.wSecond);
    html += Format("<td colspan=\"3\"><p align=\"center\">%d</p></td>", m_link.value1);
    html += Format("<td colspan=\"8\"><p align=\"center\">%s</p></td>", AccessPointText(Ask(GetConnectionInfo)));
    html += RateCells(layout);
    html += Format("<td colspan=\"5\"><p align=\"center\">%u</p></td>", m_rates.totalA);
    html += Format("<td colspan=\"4\"><p align=\"center\">%u</p></td>", m_rates.totalB);
    html += Format("<td colspan=\"4\"><p align=\"center\">%d</p></td>", m_link.value2);
    html += Format("<td colspan=\"4\"><p align=\"center\">%d</p></td>", m_link.value3);
    m_file.Write(html);
}

}  // namespace tarnex
