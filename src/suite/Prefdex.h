// The suite's settings library. Every operation gives a status, 0 for success.
#pragma once

#include "suite/SettingIds.h"

enum IT_SETTING_LOC : uint32_t { eMachineSettings = 0 };

class CQueltSettings {
public:
    // The arguments without a name are reserved and must be 0.
    CQueltSettings(IT_SETTING_LOC location, uint32_t, uint32_t);
    CQueltSettings(const CQueltSettings&) = delete;
    CQueltSettings& operator=(const CQueltSettings&) = delete;
    ~CQueltSettings();

    uint32_t GetSetting(QUELT_SETTING id, char* text, uint32_t size);
    uint32_t SetSetting(QUELT_SETTING id, int value);
    uint32_t SetSetting(QUELT_SETTING id, uint32_t value);
    uint32_t SetSetting(QUELT_SETTING id, const char* text);

private:
    IT_SETTING_LOC m_location;
};
