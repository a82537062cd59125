// The wireless profile for callers that work in UTF-16. It has no VPN settings.
#pragma once

#include "suite/WlanProfile.h"

struct QUELT_WLAN_PROFILE_W {
    uint32_t dwOpaque0;
    wchar_t szProfileName[64];
    char szESSID[33];
    char MandatoryAp[20];
    char szOpaque121[20];
    uint8_t padding205[3];
    ProfileOpMode eOpMode;
    uint16_t usOpaque148;
    uint8_t padding214[2];
    ProfileAuthMode eAuthMode;
    uint32_t CiscoFeatures;
    ProfileCipher eAlgorithm;
    uint16_t usKeyID;
    uint8_t WepExtra[27];
    uint8_t padding257[3];
    uint32_t dwOpaque196, dwProfileType, Dot1xCredMode, dwOpaque208, dwCertSource, bDot1xEnabled, Dot1xAlgorithm;
    wchar_t Dot1xUsername[60];
    uint8_t Dot1xPassword[100];
    uint8_t Dot1xClientCert[60];
    uint32_t Dot1xClientCertLength;
    uint8_t Dot1xCACert[60];
    uint32_t Dot1xCACertLength, Dot1xIntermCertAllowed;
    wchar_t Dot1xServerName[64];
    uint32_t Dot1xSubDomainAllowed, Dot1xTunAlgorithm;
    wchar_t Dot1xRoamingUsername[64];
    ProfileKeyForm sPskUserAlgorithm;
    uint8_t Psk[300], PskPassphrase[300];
    char CertCredName[32], CertCredText1[256];
    uint8_t CertCredHash[60];
    uint32_t CertCredHashLength;
    wchar_t CertCredText2[256], EapText1864[256];
    char Kind7Text65[65], Kind7Text129[129];
    uint8_t Kind7Id[16];
    uint8_t padding3094[2];
    uint32_t Kind7Value0, Kind7Value1, Kind7Value2, Kind7InnerKind;
    wchar_t Kind7Text64[64];
    uint32_t Kind7Value3, Kind7Value4, bDhcpEnabled;
    char StaticIp[16], SubnetMask[16], GatewayIp[16];
    uint32_t AutoDnsEnabled;
    char PrimaryDns[16], SecondaryDns[16];
    uint32_t dwOptions;
    wchar_t Description[100];
    uint8_t Password[100];
    uint32_t Importable, Stealth;
    ProfileKeyForm eUserAlgorithm;
    uint8_t Wep1[27], Wep2[27], Wep3[27], Wep4[27];
    uint8_t WepRaw1[64], WepRaw2[64], WepRaw3[64], WepRaw4[64];
    uint32_t dwOpaque3220, dwOpaque3224;
    char szOpaque3228[50];
    wchar_t Domain[20];
    uint8_t Reserved[30];
    uint32_t SecretFieldLengths[kSecretFieldCount];
    uint32_t dwOpaque3380, dwOpaque3384;
    wchar_t szConnectionApp[260];
    uint8_t unused4724[12];
};
static_assert(sizeof(QUELT_WLAN_PROFILE_W) == 4736);
static_assert(offsetof(QUELT_WLAN_PROFILE_W, eOpMode) == 208 && offsetof(QUELT_WLAN_PROFILE_W, dwOpaque196) == 260);
static_assert(offsetof(QUELT_WLAN_PROFILE_W, Psk) == 908 && offsetof(QUELT_WLAN_PROFILE_W, Kind7Value0) == 3096);
static_assert(offsetof(QUELT_WLAN_PROFILE_W, Wep1) == 3652 && offsetof(QUELT_WLAN_PROFILE_W, szConnectionApp) == 4204);
