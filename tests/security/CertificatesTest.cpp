// Real certificates, keys and revocation lists in the sandbox's own stores.
#include <openssl/sha.h>

#include <map>

#include "platform/Security.h"
#include "platform/Text.h"
#include "security/Certificates.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

constexpr char kClient[] = "1.3.6.1.5.5.7.3.2";
constexpr char kServer[] = "1.3.6.1.5.5.7.3.1";
constexpr char kSmartCard[] = "1.3.6.1.4.1.311.20.2.2";
constexpr DWORD kUser = CERT_SYSTEM_STORE_CURRENT_USER;
constexpr DWORD kMachine = CERT_SYSTEM_STORE_LOCAL_MACHINE;

using Names = std::vector<std::string>;

// The clock stands in March 2024. A certificate is valid from 12 June to 12 June.
struct Certificate {
    std::string label;  // its friendly name
    std::string subject = "CN=Somebody";
    std::string upn = {};
    std::string dns = {};
    std::string issuer = "DC=corp, CN=Corp CA";
    std::vector<const char*> usages = {kClient};
    std::string templateName = {};
    WORD from = 2020;
    WORD until = 2030;
    DWORD keyUse = AT_SIGNATURE;
    bool keyLost = false;
};

void ReleaseProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
using Provider = Owned<HCRYPTPROV, ReleaseProvider>;

template <class Call>
Bytes Filled(Call call) {
    Bytes bytes(4096);
    DWORD size = 4096;
    EXPECT_TRUE(call(bytes.data(), &size)) << std::hex << GetLastError();
    bytes.resize(size);
    return bytes;
}

CRYPT_DATA_BLOB Blob(Bytes& bytes) { return {static_cast<DWORD>(bytes.size()), bytes.data()}; }

std::string Der(char tag, const std::string& content) { return std::string{tag, char(content.size())} + content; }

Bytes EncodeName(const std::string& name) {
    if (name.empty()) return Hex("3000");
    return Filled([&](BYTE* out, DWORD* size) {
        return CertStrToNameA(X509_ASN_ENCODING, name.c_str(), CERT_X500_NAME_STR, nullptr, out, size, nullptr);
    });
}

FILETIME June12(WORD year) {
    const SYSTEMTIME noon{year, 6, 0, 12, 12, 0, 0, 0};
    FILETIME time;
    SystemTimeToFileTime(&noon, &time);
    return time;
}

std::vector<std::pair<const char*, Bytes>> ExtensionsOf(Certificate certificate) {
    std::vector<std::pair<const char*, Bytes>> extensions;
    const auto add = [&](const char* id, const std::string& der) {
        extensions.emplace_back(id, Bytes(der.begin(), der.end()));
    };
    if (!certificate.upn.empty()) {
        const std::string upnId = Der(6, "\x2B\x06\x01\x04\x01\x82\x37\x14\x02\x03");
        add("2.5.29.17", Der(0x30, Der('\xA0', upnId + Der('\xA0', Der(0x0C, certificate.upn)))));
    }
    if (!certificate.dns.empty()) add("2.5.29.17", Der(0x30, Der('\x82', certificate.dns)));
    if (!certificate.templateName.empty()) {
        std::string bigEndian;
        for (const char letter : certificate.templateName) bigEndian += {'\0', letter};
        add("1.3.6.1.4.1.311.20.2", Der(0x1E, bigEndian));
    }
    if (!certificate.usages.empty()) {
        const CERT_ENHKEY_USAGE usage{DWORD(certificate.usages.size()), const_cast<char**>(certificate.usages.data())};
        extensions.emplace_back("2.5.29.37", Filled([&](BYTE* out, DWORD* size) {
                                    return CryptEncodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, out,
                                                             size);
                                }));
    }
    return extensions;
}

Names Labels(const CertList& list) {
    Names labels;
    for (const CertEntryPtr& entry : list) {
        if (!entry->pszFriendlyName.empty()) labels.push_back(entry->pszFriendlyName);
    }
    return labels;
}

Names Listed(bool root, bool machine) {
    CertList list;
    const bool any = GetCertificatesFromStore(list, root, machine);
    EXPECT_EQ(any, !list.empty());
    Names labels = Labels(list);
    std::ranges::sort(labels);
    return labels;
}

class Certificates : public testing::Test {
protected:
    void SetUp() override {
        EmptyStores();
        if (!CryptAcquireContextW(m_keys.Put(), m_container, nullptr, PROV_RSA_FULL, 0)) {
            m_keys = NewKey(m_container, CRYPT_NEWKEYSET);
        }
    }

    static void EmptyStores() {
        for (const char* store : {"MY", "CA", "ROOT"}) {
            const std::string path = std::string("Software\\Microsoft\\SystemCertificates\\") + store;
            for (const char* kind : {"\\Certificates", "\\CRLs"}) {
                DeleteKeyTree(HKEY_CURRENT_USER, path + kind);
                if (store[0] == 'M') DeleteKeyTree(HKEY_LOCAL_MACHINE, path + kind);
            }
        }
    }

    static Provider NewKey(const wchar_t* container, DWORD flags) {
        Provider provider;
        Owned<HCRYPTKEY, CryptDestroyKey> key;
        EXPECT_TRUE(CryptAcquireContextW(provider.Put(), container, nullptr, PROV_RSA_FULL, flags) &&
                    CryptGenKey(provider.Get(), AT_SIGNATURE, 512 << 16, key.Put()));
        return provider;
    }

    static CertStore Open(DWORD location, const char* name) {
        return CertStore(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, location, name));
    }

    Bytes Sign(const char* type, const void* content) {
        return Filled([&](BYTE* out, DWORD* size) {
            return CryptSignAndEncodeCertificate(m_keys.Get(), AT_SIGNATURE, X509_ASN_ENCODING, type, content,
                                                 &m_algorithm, nullptr, out, size);
        });
    }

    Bytes Issue(const Certificate& certificate) {
        Bytes subject = EncodeName(certificate.subject);
        Bytes issuer = EncodeName(certificate.issuer);
        const Provider lost = certificate.keyLost ? NewKey(nullptr, CRYPT_VERIFYCONTEXT) : Provider();
        const Bytes publicKey = Filled([&](BYTE* out, DWORD* size) {
            return CryptExportPublicKeyInfo(lost ? lost.Get() : m_keys.Get(), AT_SIGNATURE, X509_ASN_ENCODING,
                                            reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(out), size);
        });
        auto encoded = ExtensionsOf(certificate);
        std::vector<CERT_EXTENSION> extensions;
        for (auto& [id, value] : encoded) extensions.push_back({const_cast<char*>(id), FALSE, Blob(value)});

        ++m_serial;
        const CERT_INFO info{CERT_V3,
                             {1, &m_serial},
                             m_algorithm,
                             Blob(issuer),
                             June12(certificate.from),
                             June12(certificate.until),
                             Blob(subject),
                             *ReadRecord<CERT_PUBLIC_KEY_INFO>(publicKey),
                             {},
                             {},
                             DWORD(extensions.size()),
                             extensions.data()};
        return Sign(X509_CERT_TO_BE_SIGNED, &info);
    }

    // Gives the certificate's thumbprint.
    CertHashBlob Install(const Certificate& certificate, DWORD location = kUser, const char* store = "MY") {
        const Bytes encoded = Issue(certificate);
        const CertContext context(CertCreateCertificateContext(X509_ASN_ENCODING, encoded.data(), encoded.size()));
        std::wstring label = ToWide(certificate.label);
        const CRYPT_DATA_BLOB name{DWORD(2 * label.size() + 2), reinterpret_cast<BYTE*>(label.data())};
        const CRYPT_KEY_PROV_INFO key{m_container, nullptr, PROV_RSA_FULL, 0, 0, nullptr, certificate.keyUse};
        EXPECT_TRUE(
            context && CertSetCertificateContextProperty(context.Get(), CERT_FRIENDLY_NAME_PROP_ID, 0, &name) &&
            CertSetCertificateContextProperty(context.Get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &key) &&
            CertAddCertificateContextToStore(Open(location, store).Get(), context.Get(), CERT_STORE_ADD_NEW, nullptr))
            << certificate.label;

        CertHashBlob hash{20, {}};
        SHA1(encoded.data(), encoded.size(), hash.bytes);
        m_labels[ToHex({hash.bytes, 20}, HexCase::Upper)] = certificate.label;
        return hash;
    }

    void RevokeLast(const char* store) {
        Bytes issuer = EncodeName(Certificate().issuer);
        CRL_ENTRY entry{{1, &m_serial}, June12(2023), 0, nullptr};
        const CRL_INFO info{CRL_V2, m_algorithm, Blob(issuer), June12(2023), June12(2040), 1, &entry, 0, nullptr};
        const Bytes list = Sign(X509_CERT_CRL_TO_BE_SIGNED, &info);
        EXPECT_TRUE(CertAddEncodedCRLToStore(Open(kUser, store).Get(), X509_ASN_ENCODING, list.data(), list.size(),
                                             CERT_STORE_ADD_ALWAYS, nullptr));
    }

    std::string LabelOf(const CertHashBlob& hash) { return m_labels[ToHex({hash.bytes, hash.length}, HexCase::Upper)]; }

    // The label of the certificate that the store itself lists first.
    std::string FirstInStore(DWORD location, const char* store) {
        const CertStore opened = Open(location, store);
        const CertContext first(CertEnumCertificatesInStore(opened.Get(), nullptr));
        CertHashBlob hash{20, {}};
        DWORD size = hash.length;
        EXPECT_TRUE(first && CertGetCertificateContextProperty(first.Get(), CERT_HASH_PROP_ID, hash.bytes, &size));
        return LabelOf(hash);
    }

    const FakeClock m_clock;
    wchar_t m_container[16] = L"TarnexTest";
    Provider m_keys;
    CRYPT_ALGORITHM_IDENTIFIER m_algorithm{const_cast<char*>(szOID_RSA_SHA1RSA), {}};
    BYTE m_serial = 0;
    std::map<std::string, std::string> m_labels;
};

TEST_F(Certificates, ARecordDescribesItsCertificate) {
    const std::string longUpn = std::string(60, 'a') + "@corp.example";
    const CertHashBlob hash = Install({.label = "Work", .upn = longUpn, .usages = {kServer, kClient, "1.2.3"}});
    const CertEntryPtr entry = FindCertEntry(1, &hash, false, false, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ((Names{entry->pszSubject, entry->pszUpn, entry->pszIssuer, entry->pszIssuerDc, entry->pszFriendlyName}),
              (Names{longUpn, std::string(59, 'a'), "Corp CA", "corp", "Work"}));
    EXPECT_TRUE(Contains(entry->pszExpiry, "2030"));
    EXPECT_EQ(entry->nEkuClass, 1u);
    EXPECT_FALSE(entry->bMachineStore);

    const std::pair<std::vector<const char*>, uint32_t> classes[] = {
        {{}, 0}, {{kClient, kSmartCard}, 2}, {{kServer}, 3}};
    for (const auto& [usages, expected] : classes) {
        const Bytes encoded = Issue({.label = "", .usages = usages});
        const CertContext context(CertCreateCertificateContext(X509_ASN_ENCODING, encoded.data(), encoded.size()));
        EXPECT_EQ(GetCertEntry(context.Get())->nEkuClass, expected);
    }
}

TEST_F(Certificates, EachStoreListsWhatCanServeInIt) {
    EXPECT_EQ(Listed(false, false), Names{});
    Install({.label = "root", .keyUse = AT_KEYEXCHANGE}, kUser, "ROOT");
    Install({.label = "dns only", .subject = "", .dns = "ca.corp.example"}, kUser, "ROOT");
    Install({.label = "nameless", .subject = ""}, kUser, "ROOT");
    Install({.label = "smart card", .usages = {kClient, kSmartCard}}, kUser, "ROOT");
    EXPECT_EQ(Listed(true, false), (Names{"dns only", "root"}));
    EXPECT_TRUE(FindCertEntry(0, "ca.corp.example", true, false, 0));
    EXPECT_TRUE(FindCertEntry(0, "nameless", true, false, 0));
    EXPECT_FALSE(FindCertEntry(0, "smart card", true, false, 0));

    // Wine shows the user the machine's certificates too, so those come last.
    for (const DWORD location : {kUser, kMachine}) {
        Install({.label = "exchange key", .keyUse = AT_KEYEXCHANGE}, location);
        Install({.label = "machine", .templateName = "mACHINE"}, location);
        Install({.label = "no template"}, location);
        Install({.label = "user", .templateName = "User"}, location);
        if (location == kMachine) break;
        EXPECT_EQ(Listed(false, false), (Names{"machine", "no template", "user"}));
    }
    EXPECT_EQ(Listed(false, true), (Names{"machine", "no template"}));
    const CertEntryPtr unlisted = FindCertEntry(0, "user", false, true, 0);
    EXPECT_TRUE(unlisted && unlisted->bMachineStore);
}

TEST_F(Certificates, NamesAreFoundExactlyAndHashesWithinTheirField) {
    Install({.label = "first", .subject = "CN=Twin"});
    Install({.label = "second", .subject = "CN=Twin"});
    Install({.label = "third", .upn = "ann@corp.example"});

    const CertEntryPtr one = FindCertEntry(0, "Twin", false, false, 0);
    const CertEntryPtr two = FindCertEntry(0, "Twin", false, false, 1);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->pszFriendlyName, two->pszFriendlyName);
    EXPECT_FALSE(FindCertEntry(0, "Twin", false, false, 2));
    EXPECT_FALSE(FindCertEntry(2, "Twin", false, false, 0));

    CertHashBlob hash{};
    EXPECT_TRUE(GetCertHashByName("ann@corp.example", false, false, &hash));
    EXPECT_FALSE(GetCertHashByName("twin", false, false, &hash));
    EXPECT_FALSE(GetCertHashByName("", false, false, &hash));
    EXPECT_EQ(LabelOf(hash), "third");
    hash.length = 0x7FFFFFFF;
    EXPECT_FALSE(IsSameCertHash(hash, hash));
}

TEST_F(Certificates, GradesWeighTheDomainAboveTheUser) {
    const struct {
        const char *subject, *upn, *issuerDc, *user, *domain;
        uint32_t grade;
    } cases[] = {
        {"x", "Ann@Corp.example", "", "aNN", "CORP", 1},
        {"Ann", "", "MyCorp", "ann", "corp", 1},
        {"x", "bob@corp.example", "", "ann", "corp", 2},
        {"x", "ann@corp", "", "ANN@corp", nullptr, 3},
        {"Ann", "", "other", "ann", "corp", 3},
        {"x", "annie", "", "ann", nullptr, 4},
        {"x", "", "corp", "", "", 4},
        {"Ann", "", "corp", nullptr, "corp", 0},
    };
    for (const auto& expected : cases) {
        CertEntry entry;
        entry.pszSubject = expected.subject;
        entry.pszUpn = expected.upn;
        entry.pszIssuerDc = expected.issuerDc;
        GradeCertForUser(&entry, expected.user, expected.domain);
        EXPECT_EQ(entry.nGrade, expected.grade) << "case " << &expected - cases;
    }
}

TEST_F(Certificates, CandidatesAreUsableAndComeByGradeUsageAndExpiry) {
    const std::string ann = "ann@corp.example";
    Install({.label = "stranger", .upn = "bob@home", .issuer = "CN=Home", .until = 2039});
    Install({.label = "2031", .upn = ann, .until = 2031});
    Install({.label = "any usage 2035", .upn = ann, .usages = {}, .until = 2035});
    Install({.label = "user only", .upn = "ann@home", .issuer = "CN=Home", .until = 2038});
    Install({.label = "2033", .upn = ann, .until = 2033});
    Install({.label = "domain only", .upn = "bob@corp.example", .until = 2037});
    Install({.label = "any usage 2036", .upn = ann, .usages = {}, .until = 2036});
    Install({.label = "2032", .upn = ann, .until = 2032});

    Install({.label = "expired", .upn = ann, .until = 2023});
    Install({.label = "not yet valid", .upn = ann, .from = 2024});
    Install({.label = "server", .upn = ann, .usages = {kServer}});
    Install({.label = "smart card", .upn = ann, .usages = {kClient, kSmartCard}});
    Install({.label = "key lost", .upn = ann, .keyLost = true});
    for (const char* store : {"MY", "CA"}) {
        Install({.label = "revoked", .upn = ann});
        RevokeLast(store);
    }

    CertList list;
    EXPECT_TRUE(GetUserCertCandidates(list, "Ann", "CORP"));
    EXPECT_EQ(Labels(list), (Names{"2033", "2032", "2031", "any usage 2036", "any usage 2035", "domain only",
                                   "user only", "stranger"}));
}

TEST_F(Certificates, AKeyThatWouldAskForAPinCountsAsReachable) {
    Install({.label = "behind a PIN"});
    CertList list;
    sim::Fail("CryptFindCertificateKeyProvInfo", NTE_BAD_KEYSET);
    EXPECT_FALSE(GetUserCertCandidates(list, "ann", "corp"));
    sim::Fail("CryptFindCertificateKeyProvInfo", NTE_SILENT_CONTEXT);
    EXPECT_TRUE(GetUserCertCandidates(list, "ann", "corp"));
}

TEST_F(Certificates, TheLoggedOnUsersNameIsSplitIntoDomainAndUser) {
    char computer[64] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    Install({.label = "own", .upn = CurrentUserName().value() + "@" + computer});
    CertList list;
    GetLoggedOnUserCertCandidates(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->nGrade, 1u);
}

TEST_F(Certificates, AUsersPickPrefersTheDomainAndNeverOverrunsTheBuffer) {
    const auto pick = [&](const char* user, const char* domain, bool useUpnUserPart, uint32_t room = 150) {
        CertHashBlob hash{room, {}};
        return PickUserCert(user, domain, hash.bytes, &hash.length, useUpnUserPart) ? LabelOf(hash) : "none";
    };
    Install({.label = "home", .upn = "ann@home.example"});
    Install({.label = "corp", .upn = "ann@corp.example"});
    Install({.label = "bob", .subject = "CN=Bob"});
    EXPECT_EQ(pick("ANN", "Corp", true), "corp");
    EXPECT_EQ(pick("ANN", "Home", true), "home");
    EXPECT_EQ(pick("ann", "corp", false), "none");
    EXPECT_EQ(pick("bob", "corp", false), "bob");
    EXPECT_EQ(pick("bob", "corp", false, 19), "none");
}

TEST_F(Certificates, TheMachinesPickIsItsOnlyCertificateOrAnUnexpiredOneOfTheDomain) {
    const auto pick = [&](const char* domain, uint32_t nameSize = 64) {
        CertHashBlob hash{150, {}};
        char name[64] = "stale";
        EXPECT_TRUE(PickMachineCert(domain, hash.bytes, &hash.length, name, nameSize));
        EXPECT_EQ(hash.length, *name ? 20u : 0u);
        return LabelOf(hash) + "/" + name;
    };
    EXPECT_EQ(pick("corp"), "/");
    Install({.label = "old", .subject = "CN=pc.corp.example", .until = 2022}, kMachine);
    EXPECT_EQ(pick("home", 6), "old/pc.co");
    Install({.label = "old too", .subject = "CN=pc.corp.example", .until = 2023}, kMachine);
    EXPECT_EQ(pick("corp"), "/");
    Install({.label = "home", .upn = "pc$@home.example"}, kMachine);
    Install({.label = "corp", .subject = "CN=PC.Corp.example"}, kMachine);
    EXPECT_EQ(pick("CORP"), "corp/PC.Corp.example");
    EXPECT_EQ(pick("home"), "home/pc$@home.example");
    const std::map<std::string, std::string> names = {{"old", "pc.corp.example"},
                                                      {"old too", "pc.corp.example"},
                                                      {"home", "pc$@home.example"},
                                                      {"corp", "PC.Corp.example"}};
    const std::string first = FirstInStore(kMachine, "MY");
    EXPECT_EQ(pick("elsewhere"), first + "/" + names.at(first));

    CertHashBlob small{19, {}};
    char name[8] = "stale";
    EXPECT_TRUE(PickMachineCert("corp", small.bytes, &small.length, name, sizeof name));
    EXPECT_EQ(std::pair(small.length, std::string(name)), std::pair(0u, std::string()));
    EXPECT_FALSE(PickMachineCert("corp", nullptr, &small.length, name, sizeof name));
    EXPECT_FALSE(PickMachineCert("corp", small.bytes, &small.length, nullptr, sizeof name));
}

TEST_F(Certificates, OutsideTheDomainTheMachinesPickIsTheStoresFirstCertificateEvenAnExpiredOne) {
    // Issued anew until the store lists the expired one first: its order follows the certificates' bytes.
    do {
        ASSERT_LT(int{m_serial}, 80) << "the expired certificate never came first";
        EmptyStores();
        Install({.label = "expired", .subject = "CN=pc.corp.example", .until = 2023}, kMachine);
        Install({.label = "valid", .subject = "CN=pc.home.example"}, kMachine);
    } while (FirstInStore(kMachine, "MY") != "expired");
    CertHashBlob hash{150, {}};
    char name[64] = "";
    EXPECT_TRUE(PickMachineCert("elsewhere", hash.bytes, &hash.length, name, sizeof name));
    EXPECT_EQ(LabelOf(hash) + "/" + name, "expired/pc.corp.example");
}

TEST_F(Certificates, ARenewalIsALaterCertificateOfTheSameUserAndUsage) {
    const auto renewalOf = [&](const CertHashBlob& current) {
        CertHashBlob renewed{};
        return FindRenewedCert(&current, &renewed) ? LabelOf(renewed) : "none";
    };
    const std::string ann = "ann@corp.example";
    const CertHashBlob expired = Install({.label = "expired", .upn = ann, .until = 2023});
    Install({.label = "another user", .upn = "bob@corp.example", .until = 2039});
    Install({.label = "another usage", .upn = ann, .usages = {}, .until = 2039});
    EXPECT_EQ(renewalOf(expired), "none");

    const CertHashBlob current = Install({.label = "current", .upn = ann, .until = 2026});
    EXPECT_EQ(renewalOf(expired), "current");
    EXPECT_EQ(renewalOf(current), "none");
    Install({.label = "next", .upn = ann, .until = 2028});
    EXPECT_EQ(renewalOf(current), "next");
    RevokeLast("CA");
    EXPECT_EQ(renewalOf(current), "none");

    EXPECT_EQ(renewalOf(Install({.label = "no domain", .upn = ann, .issuer = "CN=Home", .until = 2025})), "none");
    EXPECT_EQ(renewalOf(CertHashBlob{20, {}}), "none");
}

}  // namespace
}  // namespace tarnex::test
