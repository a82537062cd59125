// Names that the service shares with the suite's other programs, and that more than one of its subsystems uses.
#pragma once

namespace tarnex {

// Under HKEY_LOCAL_MACHINE.
constexpr char kSuiteKey[] = "SOFTWARE\\Quelt\\Dadavavu";

// Under the common program-files folder.
constexpr char kCommonLibraryFolder[] = "\\Quelt\\DadavavuCommon\\";

// A registered window message; its wParam is the id of the setting that changed.
constexpr char kSettingsChangedMessage[] = "QUELT_APP_SETTING_CHANGED_BROADCAST_MSG";

// The statistics log's control events, all auto-reset.
constexpr char kAdvLoggingStartEvent[] = "Global\\KOVRA_ADV_LOGGING_START";
constexpr char kAdvLoggingStopEvent[] = "Global\\KOVRA_ADV_LOGGING_STOP";
constexpr char kAdvLoggingKillEvent[] = "Global\\KOVRA_KILL_ADV_LOGGING_THREAD";
constexpr char kAdvLoggingTokenEvent[] = "Global\\KOVRA_ADV_PROCESS_LOG_ACTION";
constexpr char kAdvLoggingStoppedEvent[] = "Global\\KOVRA_ADV_LOGGING_STOPPED";
// Its settings and state, under HKEY_LOCAL_MACHINE.
constexpr char kLoggingInfoKey[] = "Software\\Quelt\\Dadavavu\\LoggingInfo\\";

// Manual-reset; set by the driver stack.
constexpr char kDriverStackUpEvent[] = "Global\\QUELT_KOVRA_STACK_UP";

}  // namespace tarnex
