#pragma once

#include <cstdint>

// The suite's settings, as its libraries and the settings-change broadcast number them. Ids that only an administrator
// package writes are in the package's own table.
enum QUELT_SETTING : uint32_t {
    eProductFolder = 0,
    eBinFolder = 1,
    eProfileConnectivity = 209,
    eRadioAppLaunch = 428,
    eRadioMsgLaunch = 429,
    eAppAutoLaunch = 430,
    eUserExportImport = 436,
    eZCSCoexistence = 440,
    eSupportPhoneNumber = 464,
    eSupportURL = 465,
    eKD6Data = 474,
    eAdapterSwitching = 476,
    eUserLogEnabled = 604,
    eUserLogFilePath = 605,
    eUserLogFileName = 606,
    eUserLogFileSize = 607,
    eUserLogOptions = 608,
    eUserLogOption0 = 609,
    eUserLogOption1 = 610,
    eHRBITLogEnabled = 611,
    eHRBLogFilePath = 612,
    eHRBLogFileName = 613,
    eHRBLogFileSize = 614,
    eHRBCopyOptions = 615,
    eHRBCopyFilePath = 616,
    eHRBCopyFrequency = 617,
    eHRBDeleteOptions = 618,
    eHRBDeleteFrequency = 619,
    eHRBDeleteSize = 620,
    eUserDriverLogEnabled = 621,
    eUserDriverLogLevel = 622,
    eDriverHRBITLogEnabled = 623,
    eDriverHRBLoglevel = 624,
    // Only ever broadcast: a whole settings record was applied.
    eAllSettings = 999,
};
