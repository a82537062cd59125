#include "netmon/EapConfig.h"

#include <random>

#include "platform/Text.h"
#include "security/CertStore.h"
#include "sim/state/Sessions.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

std::string Normalized(std::string xml, uint32_t eapKind, uint32_t credentialMode = 0) {
    _QUELT_WLAN_PROFILE_V120 profile{};
    profile.Dot1xAlgorithm = eapKind;
    profile.Dot1xCredMode = credentialMode;
    SetFieldCut(profile.Dot1xUsername, "alice");
    SetFieldCut(profile.Dot1xPassword, "s3cret");
    NormalizeEapConfig(xml, profile);
    return xml;
}

const std::string kSecret = "<EncryptedData xmlns=\"urn:enc\"><CipherValue>AQAAANCM</CipherValue></EncryptedData>";

std::string Tunnel(const std::string& outer, const std::string& pacs, const std::string& inner,
                   const std::string& password) {
    return "<eapFast><unprotectedIdentityPattern>" + outer + "</unprotectedIdentityPattern><server>" + pacs +
           "</server><protectedIdentityPattern>" + inner + "</protectedIdentityPattern><passwordFromProfile>" +
           password + "</passwordFromProfile></eapFast></Config>";
}

std::string Chain(const std::string& elements) {
    return "<validateChainWithSpecificCa>" + elements + "</validateChainWithSpecificCa>";
}

TEST(EapConfig, BringsProfileXmlIntoItsNormalForm) {
    const std::string start = "<Config xmlns=\"urn:host\"\r\n\tversion=\"1\">";
    const std::string tunnel =
        start + Tunnel(kSecret, "<validateWithSpecificPacs><aid>01</aid></validateWithSpecificPacs>", kSecret, kSecret);
    const std::string noPacs = "<validateWithSpecificPacs/>";
    const struct {
        uint32_t kind, mode;
        std::string xml, expected;
    } cases[] = {
        {0, 0, "<WLANProfile>\r\n\t<name>My Net</name>\v\f</WLANProfile>\n",
         "<WLANProfile><name>My Net</name></WLANProfile>"},
        {5, 0, start + "<EapSim a=\"1\">" + kSecret + "</Config>", "<Config><EapSim a=\"1\">" + kSecret + "</Config>"},
        {7, 0, "<x>" + kSecret + "</passwordFromProfile>", "<x>" + kSecret + "</passwordFromProfile>"},

        // The kind, not the block that was found, names the new element.
        {6, 0, start + "<Eap><EapSim v=\"1\"><pin>1</pin></EapSim></Eap></Config><end/>",
         "<Config><Eap><EapSim xmlns=\"urn:quelt:dadavavu:eap\"/></Config><end/>"},
        {8, 0, start + "<EapSim/></Config>", "<Config><EapAka xmlns=\"urn:quelt:dadavavu:eap\"/></Config>"},
        {6, 0, start + "<EapAka/></Config>", "<Config><EapSim xmlns=\"urn:quelt:dadavavu:eap\"/></Config>"},
        {8, 0, start + "<EapAka><alternativeIdentity a=\"1\">x</alternativeIdentity><decorativeIdentity/></Config>",
         "<Config><EapAka><decorativeIdentity/></Config>"},
        {6, 0, start + "<EapSim><decorativeIdentity/></Config>", "<Config><EapSim><decorativeIdentity/></Config>"},
        {6, 0, "<EapSim/>" + start + "<Eap/></Config>", "<EapSim/><Config><Eap/></Config>"},
        {6, 0, start + "<EapSim>cut", "<Config><EapSim>cut"},

        {7, 0, tunnel, "<Config>" + Tunnel("anonymous", noPacs, "alice", "s3cret")},
        {7, 1, tunnel, "<Config>" + Tunnel("anonymous", noPacs, "[username]", "")},
        {7, 2, tunnel, "<Config>" + Tunnel("anonymous", noPacs, "[username]", "")},
        {7, 3, tunnel, "<Config>" + Tunnel("anonymous", noPacs, "", "")},
        {7, 0, start + "<p><EncryptedData>cut", "<Config><p>s3cret<EncryptedData>cut"},

        // What directly follows a replacement is passed over; one character further on it is found.
        {7, 1, start + kSecret + "</passwordFromProfile>", "<Config>" + kSecret + "</passwordFromProfile>"},
        {7, 1, start + " " + kSecret + "</passwordFromProfile>", "<Config> </passwordFromProfile>"},
        {7, 1,
         start + " " + kSecret + "</unprotectedIdentityPattern><validateWithSpecificPacs></validateWithSpecificPacs>",
         "<Config> anonymous</unprotectedIdentityPattern><validateWithSpecificPacs></validateWithSpecificPacs>"},
        {7, 1,
         start + " <validateWithSpecificPacs></validateWithSpecificPacs>" + kSecret + "</protectedIdentityPattern>",
         "<Config> <validateWithSpecificPacs/>" + kSecret + "</protectedIdentityPattern>"},
        {7, 1, start + " " + kSecret + "</protectedIdentityPattern>" + kSecret + "</passwordFromProfile>",
         "<Config> [username]</protectedIdentityPattern>" + kSecret + "</passwordFromProfile>"},

        // A start tag that never ends sends the search back to the beginning.
        {7, 1, kSecret + "</passwordFromProfile><Config cut", "</passwordFromProfile><Config cut"},

        {0, 0,
         Chain("<certificateId>01</certificateId><certificateId t=\"sha1\">02</certificateId>") + "<certificateId>",
         Chain("<certificateId>01</certificateId>") + "<certificateId>"},
        {0, 0, Chain("02</certificateId>") + "<certificateId>", Chain("02</certificateId>") + "<certificateId>"},
        {0, 0, Chain("<certificateId 02</certificateId>"), Chain("<certificateId 02</certificateId>")},
    };
    for (const auto& [kind, mode, xml, expected] : cases) EXPECT_EQ(Normalized(xml, kind, mode), expected) << xml;
}

// A profile as Windows hands it out: a line per element, indented with tabs, its secrets protected. `config` goes where
// the EAP method's configuration belongs.
std::string WindowsProfile(const std::vector<std::string>& config) {
    std::string xml =
        "<?xml version=\"1.0\"?>\r\n"
        "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
        "\t<name>Campus</name>\r\n"
        "\t<SSIDConfig>\r\n\t\t<SSID>\r\n\t\t\t<name>Campus</name>\r\n\t\t</SSID>\r\n\t</SSIDConfig>\r\n"
        "\t<connectionMode>auto</connectionMode>\r\n"
        "\t<MSM>\r\n\t\t<security>\r\n"
        "\t\t\t<OneX xmlns=\"http://www.microsoft.com/networking/OneX/v1\">\r\n"
        "\t\t\t\t<EAPConfig><EapHostConfig xmlns=\"http://www.microsoft.com/provisioning/EapHostConfig\">"
        "<EapMethod><Type xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">18</Type></EapMethod>\r\n"
        "\t\t\t\t\t<Config xmlns=\"http://www.microsoft.com/provisioning/EapHostConfig\">\r\n";
    for (const std::string& line : config) xml += "\t\t\t\t\t\t" + line + "\r\n";
    return xml +
           "\t\t\t\t\t</Config>\r\n"
           "\t\t\t\t</EapHostConfig></EAPConfig>\r\n"
           "\t\t\t</OneX>\r\n"
           "\t\t</security>\r\n\t</MSM>\r\n"
           "</WLANProfile>\r\n";
}

// The same profile in its normal form, written out by hand.
std::string NormalForm(std::string_view config) {
    return "<?xml version=\"1.0\"?><WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
           "<name>Campus</name><SSIDConfig><SSID><name>Campus</name></SSID></SSIDConfig>"
           "<connectionMode>auto</connectionMode><MSM><security>"
           "<OneX xmlns=\"http://www.microsoft.com/networking/OneX/v1\"><EAPConfig>"
           "<EapHostConfig xmlns=\"http://www.microsoft.com/provisioning/EapHostConfig\"><EapMethod>"
           "<Type xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">18</Type></EapMethod><Config>" +
           std::string(config) + "</Config></EapHostConfig></EAPConfig></OneX></security></MSM></WLANProfile>";
}

TEST(EapConfig, GivesTheNormalFormOfProfilesAsWindowsHandsThemOut) {
    const std::string encrypted =
        "<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" Type=\"http://www.w3.org/2001/04/xmlenc#Element\">"
        "<CipherData><CipherValue>AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA</CipherValue></CipherData></EncryptedData>";
    const std::vector<std::string> tunnel = {
        "<EapTunnel xmlns=\"urn:example:eap-tunnel\">",
        "\t<validateChainWithSpecificCa><certificateId>5F3A0C1D9E8B7A6F5E4D3C2B1A0F9E8D7C6B5A49</certificateId>"
        "</validateChainWithSpecificCa>",
        "\t<unprotectedIdentityPattern>",
        "\t\t" + encrypted,
        "\t</unprotectedIdentityPattern>",
        "\t<validateWithSpecificPacs>",
        "\t\t<pacAuthorityId>8E1F0C2D</pacAuthorityId>",
        "\t</validateWithSpecificPacs>",
        "\t<protectedIdentityPattern>",
        "\t\t" + encrypted,
        "\t</protectedIdentityPattern>",
        "\t<passwordFromProfile>",
        "\t\t" + encrypted,
        "\t</passwordFromProfile>",
        "</EapTunnel>",
    };
    // With its white space gone, the PAC list follows the unprotected identity directly, and so is passed over.
    const auto tunnelForm = [](std::string_view identity, std::string_view password) {
        return "<EapTunnel xmlns=\"urn:example:eap-tunnel\"><validateChainWithSpecificCa></validateChainWithSpecificCa>"
               "<unprotectedIdentityPattern>anonymous</unprotectedIdentityPattern><validateWithSpecificPacs>"
               "<pacAuthorityId>8E1F0C2D</pacAuthorityId></validateWithSpecificPacs><protectedIdentityPattern>" +
               std::string(identity) + "</protectedIdentityPattern><passwordFromProfile>" + std::string(password) +
               "</passwordFromProfile></EapTunnel>";
    };
    const struct {
        uint32_t kind, mode;
        std::string xml, expected;
    } cases[] = {
        {6, 0,
         WindowsProfile({"<EapSim xmlns=\"http://www.microsoft.com/provisioning/EapSimConnectionPropertiesV1\">",
                         "\t<ProviderName>Operator</ProviderName>", "\t<Realm>wlan.example</Realm>", "</EapSim>"}),
         NormalForm("<EapSim xmlns=\"urn:quelt:dadavavu:eap\"/>")},
        {8, 0,
         WindowsProfile({"<EapAka xmlns=\"http://www.microsoft.com/provisioning/EapAkaConnectionPropertiesV1\">",
                         "\t<alternativeIdentity>0310150123456789@wlan.example</alternativeIdentity>",
                         "\t<decorativeIdentity>anonymous@wlan.example</decorativeIdentity>", "</EapAka>"}),
         NormalForm("<EapAka xmlns=\"http://www.microsoft.com/provisioning/EapAkaConnectionPropertiesV1\">"
                    "<decorativeIdentity>anonymous@wlan.example</decorativeIdentity></EapAka>")},
        {7, 0, WindowsProfile(tunnel), NormalForm(tunnelForm("alice", "s3cret"))},
        {7, 1, WindowsProfile(tunnel), NormalForm(tunnelForm("[username]", ""))},
        {7, 4, WindowsProfile(tunnel), NormalForm(tunnelForm("", ""))},
    };
    for (const auto& [kind, mode, xml, expected] : cases) {
        EXPECT_EQ(Normalized(xml, kind, mode), expected) << kind << " " << mode;
    }

    const std::string shared =
        "<?xml version=\"1.0\"?>\r\n<WLANProfile>\r\n\t<name>Home</name>\r\n\t<MSM>\r\n\t\t<security>\r\n"
        "\t\t\t<sharedKey>\r\n\t\t\t\t<keyType>passPhrase</keyType>\r\n\t\t\t\t<protected>true</protected>\r\n"
        "\t\t\t\t<keyMaterial>01000000D08C9DDF0115D1118C7A00C04FC297EB</keyMaterial>\r\n\t\t\t</sharedKey>\r\n"
        "\t\t</security>\r\n\t</MSM>\r\n</WLANProfile>\r\n";
    EXPECT_EQ(Normalized(shared, 7),
              "<?xml version=\"1.0\"?><WLANProfile><name>Home</name><MSM><security><sharedKey><keyType>passPhrase"
              "</keyType><protected>true</protected><keyMaterial>01000000D08C9DDF0115D1118C7A00C04FC297EB"
              "</keyMaterial></sharedKey></security></MSM></WLANProfile>");
}

TEST(EapConfig, StaysWithinBoundsOnAnyJumbleOfTags) {
    const char* const pieces[] = {"<Config",
                                  "</Config",
                                  ">",
                                  "x",
                                  "<EapSim",
                                  "<EapAka",
                                  "<decorativeIdentity",
                                  "<alternativeIdentity",
                                  "</alternativeIdentity>",
                                  "<EncryptedData",
                                  "</unprotectedIdentityPattern>",
                                  "</protectedIdentityPattern>",
                                  "<validateWithSpecificPacs>",
                                  "</validateWithSpecificPacs>",
                                  "</passwordFromProfile>",
                                  "<certificateId",
                                  "</certificateId></validateChainWithSpecificCa>"};
    std::mt19937 random(5);
    for (int round = 0; round < 5000; ++round) {
        std::string xml = round % 2 ? "<Config" : "";
        for (size_t count = random() % 8; count > 0; --count) xml += pieces[random() % std::size(pieces)];
        ASSERT_LE(Normalized(xml, 6 + round % 3, random() % 4).size(), xml.size() + 49) << xml;
    }
}

// Puts a new certificate into a store, and gives its hash as Windows' own profiles spell it.
std::string AddCertificate(const CertStore& store) {
    Bytes subject = Hex("30 0D 31 0B 30 09 06 03 55 04 03 13 02 43 41");
    CERT_NAME_BLOB name{static_cast<DWORD>(subject.size()), subject.data()};
    const CertContext certificate(
        CertCreateSelfSignCertificate(0, &name, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(CertAddCertificateContextToStore(store.Get(), certificate.Get(), CERT_STORE_ADD_ALWAYS, nullptr));
    uint8_t hash[20];
    DWORD size = sizeof hash;
    EXPECT_TRUE(
        CryptHashCertificate(0, CALG_SHA1, 0, certificate->pbCertEncoded, certificate->cbCertEncoded, hash, &size));
    return ToHex(hash, HexCase::Upper);
}

TEST(EapConfig, KeepsOnlyACertificateOfTheUsersRootStore) {
    const std::string root = AddCertificate(OpenCertStore(true, false));
    const std::string personal = AddCertificate(OpenCertStore(false, false));
    const auto reference = [](const std::string& hash) { return Chain("<certificateId>" + hash + "</certificateId>"); };

    EXPECT_EQ(Normalized(reference(root), 5), reference(root));
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Successfully impersonated logon user", "RevertToSelf()"}));
    for (const std::string& hash : {ToLower(root), root.substr(0, 38), personal, std::string()}) {
        EXPECT_EQ(Normalized(reference(hash), 5), Chain("")) << hash;
    }

    sim::Sessions().Unset("User");
    EXPECT_TRUE(FindCACert(root));
    EXPECT_TRUE(Contains(TraceLog(), "64 0x00046CE1: FindCACert - iUser.ImpersonateLogonUser() failed"));
}

}  // namespace
}  // namespace tarnex::test
