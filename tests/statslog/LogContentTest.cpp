/*
 * Checks the text that a log consists of: the opening blocks, the table heads and the rows of
 * counters. No thread is involved: a test sets up the simulated adapter, makes passes by hand with
 * Tick and reads the stored file. ShortLog does this for a whole log and OneRow cuts the row out
 * of it. PinCounters gives each counter a number that names its group and index, so a cell in the
 * wrong place is seen at once. The last test replaces the bracketed templates with the suite's own
 * and compares the widths of cells and headings.
 */
#include <regex>

#include "platform/Text.h"
#include "tests/statslog/LogFixture.h"

namespace tarnex::test {
namespace {

class LogContent : public LogFixture {
protected:
    // A whole log of an adapter that stays as it is.
    std::string ShortLog() {
        // A new object knows no association from the log before, so each log gets all its opening
        // blocks.
        Restart();
        EXPECT_TRUE(m_log->StartLogging());
        // In range, the first pass writes the blocks and the second the first row. The clock
        // stands still, so both carry the time 09:26:53.
        Tick();
        Tick();
        return Finish();
    }

    std::string OneRow() {
        const std::string log = ShortLog();
        // The cut runs from the first row to the tail, so it is a single row only while the
        // adapter is in range and nothing roams.
        const size_t begin = log.find("<TR");
        return log.substr(begin, log.rfind("[tailend]") - begin);
    }

    // Counter i of group g is g * 100 + i. Of the extended rates, 0 and 15 are present.
    static void PinCounters(size_t rateCount) {
        KovraRateStatistics rates{};
        KovraExtendedRateStatistics extended{};
        KovraLinkStatistics link{};
        for (uint32_t i = 0; i < 16; ++i) {
            // The first zero ends the list of rates. With rateCount 2, entry 2 is zero while 3 to
            // 15 are not, and the row must still stop after the second rate. With 16 no entry is
            // zero.
            rates.rates[i] = i != rateCount;
            rates.group1[i] = 100 + i, rates.group2[i] = 200 + i, rates.group3[i] = 300 + i, rates.group4[i] = 400 + i;
            // Only i = 0 and i = 15 divide by 15. The others get counters as well, so a row that
            // ignored the flag would show 501 where 0 is expected.
            extended.present[i] = i % 15 == 0;
            extended.group1[i] = 500 + i, extended.group2[i] = 600 + i;
        }
        // Above 2147483647, so it comes out right only when printed as unsigned. The link values
        // below are negative where the sign has to survive.
        rates.totalA = 4000000000, rates.totalB = 77;
        link.value1 = -61, link.value2 = 2, link.value3 = -3;
        sim::WirelessAdapter().SetData("RateStatistics", BytesOf(rates));
        sim::WirelessAdapter().SetData("ExtendedRateStatistics", BytesOf(extended));
        sim::WirelessAdapter().SetData("LinkStatistics", BytesOf(link));
    }
};

// These are the cells around the counters, the same in all three tables. They hold value1 of
// PinCounters here, and the two totals, value2 and value3 in kRowEnd.
const std::string kRowBegin = R"(<TR bgcolor=FFFFFF><td>09:26:53</td><td colspan="3"><p align="center">-61</p></td>)"
                              R"(<td colspan="8"><p align="center">02:1A:2B:3C:4D:10</p></td>)";
const std::string kRowEnd = R"(<td colspan="5"><p align="center">4000000000</p></td>)"
                            R"(<td colspan="4"><p align="center">77</p></td>)"
                            R"(<td colspan="4"><p align="center">2</p></td>)"
                            R"(<td colspan="4"><p align="center">-3</p></td>)";

// Each of the numbers between `open` and `close`.
std::string Cells(const std::string& open, const std::string& numbers, const std::string& close) {
    // Each space becomes an end and a new beginning: "1 2" with <td> and </td> gives
    // <td>1</td><td>2</td>. A dollar sign in either text would be read as a reference to the
    // match, so they must not contain one.
    return open + std::regex_replace(numbers, std::regex(" "), close + open) + close;
}

TEST_F(LogContent, BlocksOfAnAssociatedAdapter) {
    sim::Roam("Harbour");
    const std::string log = ShortLog();
    // Everything before the first row is compared exactly, so a change of wording or order shows
    // here. A new log has an Unassociated heading first, even though the adapter is connected and
    // the Associated one follows in the same second.
    EXPECT_EQ(log.substr(0, log.find("<TR")),
              "[header]"
              "<tr><td><p align=left><font size=4><strong>Date and Time:<br></strong></font>"
              "<tr><td><p align=left><i>Date:</i> 03/14/2024</p></td></tr>"
              "<tr><td><p align=left><i>Time:</i> 09:26</p></td></tr>"
              "<tr><td align=left><p align=left><font size=4><strong>Adapter Information:<br></strong></font>"
              "<tr><td><p align=left><i>Name:</i> Quelt(R) Dadavavu 5100 Wireless Adapter</p></td></tr>"
              "<tr><td><p align=left><i>MAC Address:</i> 02:51:00:AA:BB:01</p></td></tr>"
              "<tr><td><p align=left><i>IP Address:</i> 192.0.2.23</p></td></tr>"
              "<tr><td><p align=left><i>Driver Version:</i> 13.2.0.30</p></td></tr>"
              "<tr><td><p align=left><i>Firmware Version:</i> 8.24.2.3</p></td></tr>"
              "<p><br></p></td></tr></table></center></div></body>"
              "<tr><td><p align=center><font size=4><strong>Unassociated  @ 09:26:53 <br></strong></font></td></tr>"
              "<p><br></p></td></tr></table></center></div></body>"
              "<tr><td><p align=center><font size=4><strong>Associated  @ 09:26:53 <br></strong></font></td></tr>"
              "<tr><td align=left><p align=left><font size=4><strong>Connection Information:<br></strong></font>"
              "<tr><td><p align=left><i>Operating Mode:</i> Infrastructure (AP)</p></td></tr>"
              "<tr><td><p align=left><i>AP MAC Address:</i> 02:1A:2B:3C:4D:11</p></td></tr>"
              "<tr><td><p align=left><i>Network Name (SSID):</i> Harbour</p></td></tr>"
              "<tr><td><p align=left><i>Security:</i> Enabled (AES - CCMP encryption)</p></td></tr>"
              "<tr><td><p align=left><i>Band:</i> 802.11g</p></td></tr>"
              "<tr><td><p align=left><i>Channel:</i> 06</p></td></tr>"
              "[txrxf11g]");
}

TEST_F(LogContent, AnUnassociatedAdapterGetsEmptyValuesAndARowAtOnce) {
    sim::SetInRange(false);
    sim::Fail("GetVersionInfo", E_FAIL);
    // Out of range there is no association to describe first, so both passes of ShortLog give a
    // row, where a connected adapter gets one.
    const std::string row = "<TR><td>09:26:53</td><td nowrap align=center><Out of Range></td>";
    EXPECT_TRUE(ContainsInOrder(ShortLog(), {"Date and Time", "Driver Version:</i> Error<", "Operating Mode:</i> <",
                                             "AP MAC Address:</i> <", "(SSID):</i> <", "Security:</i> <", "Band:</i> <",
                                             "Channel:</i> </p></td></tr>[txrxf11g]" + row + row + "[tailend]"}));
}

TEST_F(LogContent, TextsFromOutsideStayText) {
    auto profile = sim::MakeProfile("p", "<script>x</script>", "");
    SetFieldCut(profile.StaticIp, "<img src=x>");
    sim::Associate(profile);
    // The %s has to arrive as it is, which it would not if the name were ever used as a format.
    sim::WirelessAdapter().Set("Name", "A&B \"%s\"");
    sim::WirelessAdapter().Set("DriverVersion", "<b>");
    sim::WirelessAdapter().Set("Firmware3", "<!--");
    EXPECT_TRUE(ContainsInOrder(ShortLog(), {"> A&amp;B &quot;%s&quot;<", "> &lt;img src=x&gt;<", "> &lt;b&gt;<",
                                             "> &lt;!--<", "> &lt;script&gt;x&lt;/script&gt;<"}));

    // Filled to its last byte, the field has no terminating zero. Exactly 32 characters may be
    // taken from it, and nothing that lies behind.
    std::ranges::fill(profile.szESSID, 'x');
    sim::Associate(profile);
    EXPECT_TRUE(Contains(ShortLog(), "(SSID):</i> " + std::string(32, 'x') + "<"));
    // One control character empties the whole name; the 'x' characters after it are not shown
    // either.
    profile.szESSID[0] = '\x01';
    sim::Associate(profile);
    EXPECT_TRUE(Contains(ShortLog(), "(SSID):</i> <"));
}

TEST_F(LogContent, AnAdHocNetworkHasNoAccessPoint) {
    auto profile = sim::MakeProfile("p", "Peers", "");
    profile.eOpMode = eAdhoc;
    profile.eAlgorithm = eWep104bit;
    // Without an access point the address is all zeros, both in the block and in the rows. The key
    // length of the WEP algorithm does not appear in the text.
    sim::Associate(profile);
    EXPECT_TRUE(ContainsInOrder(ShortLog(), {"> Ad Hoc (Peer-to-Peer)<", "> 00:00:00:00:00:00<",
                                             "> Enabled (WEP encryption)<", "<TR", ">00:00:00:00:00:00<"}));
}

TEST_F(LogContent, TheBandChoosesTheTable) {
    // Each case is the radio technology, the phy, the band's name and the table. The phy counts
    // only with technology 2: phy 2 is 802.11b there, but with technology 1 the band is plain
    // 802.11. What has no table of its own gets txrxfr5.
    const std::tuple<DWORD, DWORD, const char*, const char*> cases[] = {
        {2, 1, "802.11a", "[txrxfr5]"}, {2, 2, "802.11b", "[txrxf11b]"}, {2, 4, "Unknown", "[txrxfr5]"},
        {1, 2, "802.11", "[txrxfr5]"},  {3, 3, "802.16", "[txrxfr5]"},   {0, 3, "???", "[txrxfr5]"}};
    for (const auto& [technology, phy, band, head] : cases) {
        sim::WirelessAdapter().Set("RadioTechnology", technology);
        sim::WirelessAdapter().Set("Phy", phy);
        EXPECT_TRUE(ContainsInOrder(ShortLog(), {Format("Band:</i> %s<", band), head}));
    }
}

TEST_F(LogContent, TheBusAndTheRangeHaveTheirNames) {
    // Without an adapter the library is not asked.
    sim::WirelessAdapter().Set("Bus", 64);
    // Bus 64 has a name, as the loop shows, so "Unknown" can only come from the adapter not being
    // there yet.
    EXPECT_EQ(m_log->GetBusTypeString(), "Unknown");
    ASSERT_TRUE(m_log->InitAdapter());
    for (const auto& [bus, name] :
         {std::pair<DWORD, const char*>{64, "PCMCIA"}, {2, "PCI"}, {1, "CARDBUS"}, {4, "Unknown"}}) {
        sim::WirelessAdapter().Set("Bus", bus);
        EXPECT_EQ(m_log->GetBusTypeString(), name) << bus;
    }
    EXPECT_EQ(m_log->GetInRangeString(), "In Range");
}

TEST_F(LogContent, TheLastAdapterIsLoggedAndWithoutOneNothingIs) {
    sim::Fail("GetAdapter", E_FAIL, 2);
    EXPECT_FALSE(m_log->StartLogging());
    EXPECT_EQ(Tick(), -1);
    EXPECT_FALSE(PathExists(Working()));

    sim::WirelessAdapter(2).Set("Name", "Second");
    EXPECT_TRUE(Contains(ShortLog(), "Name:</i> Second<"));
    // Neither the failed start nor the complete log leaves a list of adapters open.
    EXPECT_EQ(sim::WirelessAdapters().Number("OpenLists"), 0u);
}

TEST_F(LogContent, ARoamEndsOneTableAndBeginsTheNext) {
    ASSERT_TRUE(m_log->StartLogging());
    // Blocks at 09:26:53 and a row at 09:26:54. After the roam, the pass at 09:26:55 only closes
    // the table, and the one at 09:26:56 writes the new head together with a row. That makes two
    // rows in four passes.
    for (const DWORD seconds : {0, 1}) Tick(seconds);
    sim::SetBand(ePhy11a);
    sim::Roam("Annex");
    for (const DWORD seconds : {1, 1}) Tick(seconds);
    const std::string log = Finish();
    // Both rows are FFFFFF because the colours begin again with each table.
    EXPECT_TRUE(ContainsInOrder(
        log, {"[txrxf11g]<TR bgcolor=FFFFFF><td>09:26:54", kTableEnd, "Unassociated  @ 09:26:55", kTableEnd,
              "Associated  @ 09:26:56", "> Annex<", "[txrxfr5]<TR bgcolor=FFFFFF><td>09:26:56"}));
    EXPECT_EQ(Occurrences(log, "<TR"), 2u);
    EXPECT_EQ(Occurrences(log, "Adapter Information"), 1u);
}

TEST_F(LogContent, RowsOutOfRangeLeaveTheColoursInStep) {
    ASSERT_TRUE(m_log->StartLogging());
    // The first pass writes blocks and the second a white row. The third is out of range, so the
    // fourth takes DCDCDC and the fifth FFFFFF, as if the third had not been there. Switching the
    // radio off then reads as out of range too.
    for (const bool inRange : {true, true, false, true, true}) {
        sim::SetInRange(inRange);
        Tick();
    }
    sim::WirelessAdapter().Set("RadioOff", 1);
    Tick();
    EXPECT_TRUE(ContainsInOrder(Finish(), {"=FFFFFF", "<Out of Range>", "=DCDCDC", "=FFFFFF", "<Out of Range>"}));
}

TEST_F(LogContent, RowOfThe5GHzTable) {
    sim::SetBand(ePhy11a);
    PinCounters(16);
    // This table takes the first eight rates of a group and all 16 extended ones. The last cell,
    // 407, is two columns wide.
    EXPECT_EQ(OneRow(), kRowBegin +
                            Cells("<td>",
                                  "100 101 102 103 104 105 106 107 500 0 0 0 0 0 0 0 0 0 0 0 0 0 0 515 "
                                  "200 201 202 203 204 205 206 207 300 301 302 303 304 305 306 307 "
                                  "600 0 0 0 0 0 0 0 0 0 0 0 0 0 0 615 400 401 402 403 404 405 406",
                                  "</td>") +
                            R"(<td colspan="2">407</td>)" + kRowEnd);

    // A short rate list has no wide cell, and without support the extended cells are still there.
    PinCounters(2);
    // The extended counters are still pinned, so the zeros come from the missing support alone.
    // The wide cell belongs to the eighth rate, which a list of two never reaches.
    sim::WirelessAdapter().Set("ExtendedRates", 0);
    EXPECT_EQ(OneRow(), kRowBegin +
                            Cells("<td>",
                                  "100 101 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 200 201 300 301 "
                                  "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 400 401",
                                  "</td>") +
                            kRowEnd);
}

TEST_F(LogContent, RowOfThe11bTable) {
    sim::SetBand(ePhy11b);
    PinCounters(16);
    // Four rates for each group and no extended cells, although the adapter reports both.
    EXPECT_EQ(OneRow(), kRowBegin +
                            Cells(R"(<td colspan="2"><p align="center">)",
                                  "100 101 102 103 200 201 202 203 300 301 302 303 400 401 402", "</p></td>") +
                            R"(<td colspan="3"><p align="center">403</p></td>)" + kRowEnd);
}

TEST_F(LogContent, RowOfThe11gTable) {
    // No band is set because the simulated adapter is on 802.11g to begin with. Of the 16 rates
    // the table takes twelve.
    PinCounters(16);
    EXPECT_EQ(OneRow(), kRowBegin +
                            Cells(R"(<td align="center">)",
                                  "100 101 102 103 104 105 106 107 108 109 110 111 500 0 0 0 0 0 0 0 0 0 0 0 0 0 0 515 "
                                  "200 201 202 203 204 205 206 207 208 209 210 211 "
                                  "300 301 302 303 304 305 306 307 308 309 310 311 600 0 0 0 0 0 0 0 0 0 0 0 0 0 0 615 "
                                  "400 401 402 403 404 405 406 407 408 409 410",
                                  "</p></td>") +
                            R"(<td colspan="2"><p align="center">411</p></td>)" + kRowEnd);
}

// The spans of the cells that match, in their order.
std::vector<int> Spans(const std::string& html, const std::string& cell) {
    std::vector<int> spans;
    // A cell counts as wide only if colspan follows directly: <td colspan="3"> gives 3, <td
    // align="center"> gives 1. The delimiter re is needed because the pattern itself contains a
    // bracket followed by a quote, which would end a plain raw string.
    const std::regex pattern(cell + R"re((?: colspan="(\d+)")?)re");
    for (std::sregex_iterator match(html.begin(), html.end(), pattern), end; match != end; ++match) {
        spans.push_back((*match)[1].matched ? std::stoi((*match)[1]) : 1);
    }
    return spans;
}

TEST_F(LogContent, EveryCellHasAHeadingOfItsWidthInTheSuitesTemplates) {
    SetMachineValue(kSuiteKey, "MarloxBinDir", sim::kBinFolder);
    for (const KovraPhy phy : {ePhy11a, ePhy11b, ePhy11g}) {
        sim::SetBand(phy);
        const std::string log = ShortLog();
        // Rows are written with a capital <TR and the templates' lines with <tr>, which is how the
        // last line of headings before the first row is found.
        const size_t row = log.find("<TR");
        const size_t rates = log.rfind("<tr>", row);
        // The headings of the rates lie between the third and the fourth of those that take both lines.
        std::vector<int> headings = Spans(log, R"(<th rowspan="2")");
        // Three headings stand before the rates and four after them, like the cells of kRowBegin
        // and kRowEnd. The insertion below relies on there being at least three.
        ASSERT_EQ(headings.size(), 7u);
        const std::vector<int> perRate = Spans(log.substr(rates, row - rates), "<th");
        headings.insert(headings.begin() + 3, perRate.begin(), perRate.end());
        // The search goes on to the end of the log, so a <td in the tail template would count as a
        // cell of the row.
        EXPECT_EQ(Spans(log.substr(row), "<td"), headings) << phy;
    }
}

}  // namespace
}  // namespace tarnex::test
