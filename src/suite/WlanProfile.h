// The wireless profile as the suite's libraries and their stores exchange it. Texts are ANSI; read them with FieldText.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kProfileApiVersion = 135;

// Goes with every versioned record; the libraries pick the record's layout by its size.
struct ProfileApiHeader {
    uint32_t ApiVersion;
    uint32_t StructSize;
};
static_assert(sizeof(ProfileApiHeader) == 8);

template <class Record>
constexpr ProfileApiHeader kHeaderOf{kProfileApiVersion, sizeof(Record)};

enum ProfileOpMode : uint32_t { eInfrastructure = 1, eAdhoc = 2 };

enum ProfileAuthMode : uint32_t { eUnknownAuth, eOpen, eShared, eWpa, eWpa_Psk, eRsn, eRsn_Psk, eCcx };

enum ProfileCipher : uint32_t { eNoWep = 1, eWep40bit, eWep104bit, eCkip40bit, eCkip104bit, eTkip, eCcmp };

enum ProfileKeyForm : uint32_t { eHexKey, ePassphrase };

// Bits of dwProfileType, and the kinds that the profile library's calls take.
constexpr uint32_t PROFILE_TYPE_USERPROFILE = 0x01;
constexpr uint32_t PROFILE_TYPE_ITPROFILE = 0x10;
constexpr uint32_t PROFILE_TYPE_INTERFACE = 0x80;
constexpr uint32_t PROFILE_TYPE_CP = 0x100;

// Bits of dwOptions.
constexpr uint32_t kOptionSecretsEncrypted = 0x02;
constexpr uint32_t kOptionOmitCertificates = 0x20;
constexpr uint32_t kOptionConnectionApp = 0x80;

constexpr size_t kSecretFieldCount = 13;

// The older layout. The fields named Opaque belong to the profile library; the service only carries them.
struct QUELT_WLAN_PROFILE {
    uint32_t dwOpaque0;
    char szProfileName[64];
    char szESSID[33];
    char MandatoryAp[20];
    char szOpaque121[20];
    uint8_t padding141[3];
    ProfileOpMode eOpMode;
    uint16_t usOpaque148;
    uint8_t padding150[2];
    ProfileAuthMode eAuthMode;
    uint32_t CiscoFeatures;
    ProfileCipher eAlgorithm;
    uint16_t usKeyID;  // 1 to 4
    char WepExtra[27];
    uint8_t padding193[3];
    uint32_t dwOpaque196;
    uint32_t dwProfileType;

    uint32_t Dot1xCredMode;
    uint32_t dwOpaque208;
    uint32_t dwCertSource;  // 3 selects the CertCred fields
    uint32_t bDot1xEnabled;
    uint32_t Dot1xAlgorithm;  // EAP kind, 0 for none
    char Dot1xUsername[60];
    uint8_t Dot1xPassword[100];
    uint8_t Dot1xClientCert[60];
    uint32_t Dot1xClientCertLength;
    uint8_t Dot1xCACert[60];
    uint32_t Dot1xCACertLength;
    uint32_t Dot1xIntermCertAllowed;
    char Dot1xServerName[64];
    uint32_t Dot1xSubDomainAllowed;
    uint32_t Dot1xTunAlgorithm;
    char Dot1xRoamingUsername[64];

    ProfileKeyForm sPskUserAlgorithm;  // selects Psk or PskPassphrase
    uint8_t Psk[300];
    uint8_t PskPassphrase[300];

    char CertCredName[32];
    char CertCredText1[256];
    uint8_t CertCredHash[60];
    uint32_t CertCredHashLength;
    char CertCredText2[256];
    char EapText1864[256];
    char Kind7Text65[65];
    char Kind7Text129[129];
    uint8_t Kind7Id[16];
    uint8_t padding2330[2];
    uint32_t Kind7Value0;
    uint32_t Kind7Value1;
    uint32_t Kind7Value2;
    uint32_t Kind7InnerKind;
    char Kind7Text64[64];
    uint32_t Kind7Value3;
    uint32_t Kind7Value4;

    uint32_t bDhcpEnabled;
    char StaticIp[16];
    char SubnetMask[16];
    char GatewayIp[16];
    uint32_t AutoDnsEnabled;
    char PrimaryDns[16];
    char SecondaryDns[16];
    uint32_t UseVpn;
    char VpnClient[64];
    char VpnProfile[64];

    uint32_t dwOptions;
    char Description[100];
    uint8_t Password[100];
    uint32_t Importable;
    uint32_t Stealth;

    ProfileKeyForm eUserAlgorithm;  // selects Wep1 to Wep4 or WepRaw1 to WepRaw4
    char Wep1[27];
    char Wep2[27];
    char Wep3[27];
    char Wep4[27];
    uint8_t WepRaw1[64];
    uint8_t WepRaw2[64];
    uint8_t WepRaw3[64];
    uint8_t WepRaw4[64];

    uint32_t dwOpaque3220;
    uint32_t dwOpaque3224;
    char szOpaque3228[50];
    char Domain[20];
    uint8_t Reserved[30];  // from its second byte: the key text while the secret fields are encrypted
    uint32_t SecretFieldLengths[kSecretFieldCount];
    uint32_t dwOpaque3380;
    uint32_t dwOpaque3384;
    char szConnectionApp[260];
};

// The current layout only adds to the older one, so whatever takes the older one serves both.
struct _QUELT_WLAN_PROFILE_V120 : QUELT_WLAN_PROFILE {
    uint32_t dwOpaque3648;
    uint32_t dwOpaque3652;
    uint32_t dwOpaque3656;
};
