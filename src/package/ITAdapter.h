#pragma once

#include "package/ITIniData.h"

namespace tarnex {

// Named by their INI keys, as far as those can be names.
struct ItAdapterValues {
    uint32_t AdhocChannel52;
    uint32_t AdhocChannel24;
    uint32_t Throughput;
    uint32_t MixedMode;
    uint32_t PowerMode;
    uint32_t TransmitPower;
    uint32_t DadavavuMode;
    uint32_t RadioMeasurement;
    uint32_t Preamble;
    uint32_t DataRate;
    uint32_t ATIMWindow;
    uint32_t QosAdhocMode;
    uint32_t RoamingAggressiveness;
    uint32_t Dot11nMode;
    uint32_t Dot11nChannelWidth;
    uint32_t Dot11nChannelWidth24;
    uint32_t FatChannelIntolerant;
};

// The package item with the wireless adapter's settings. A copy takes the values and nothing else.
class CITAdapter : public CITIniData {
public:
    static const CRuntimeClass s_class;

    CITAdapter();
    CITAdapter(const CITAdapter& other) : CITIniData(), m_values(other.m_values) {}
    CITAdapter& operator=(const CITAdapter& other);

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;
    // These read and write the INI form.
    bool Export() override;
    bool Save() override;

    uint32_t GetAdhocChannel52() const { return m_values.AdhocChannel52; }
    uint32_t GetAdhocChannel24() const { return m_values.AdhocChannel24; }
    uint32_t GetThroughput() const { return m_values.Throughput; }
    uint32_t GetMixedMode() const { return m_values.MixedMode; }
    uint32_t GetPowerMode() const { return m_values.PowerMode; }
    uint32_t GetTransmitPower() const { return m_values.TransmitPower; }
    uint32_t GetDadavavuMode() const { return m_values.DadavavuMode; }
    uint32_t GetRadioMeasurement() const { return m_values.RadioMeasurement; }
    uint32_t GetPreamble() const { return m_values.Preamble; }
    uint32_t GetDataRate() const { return m_values.DataRate; }
    uint32_t GetATIMWindow() const { return m_values.ATIMWindow; }
    uint32_t GetQosAdhocMode() const { return m_values.QosAdhocMode; }
    uint32_t GetRoamingAggressiveness() const { return m_values.RoamingAggressiveness; }
    uint32_t Get11nMode() const { return m_values.Dot11nMode; }
    uint32_t Get11nChannelWidth() const { return m_values.Dot11nChannelWidth; }
    uint32_t Get11nChannelWidth24() const { return m_values.Dot11nChannelWidth24; }
    uint32_t GetFatChannelIntolerant() const { return m_values.FatChannelIntolerant; }

private:
    File OpenWorkingCopy() const;
    bool CopyDefaultFile() const;

    ItAdapterValues m_values{};
};

}  // namespace tarnex
