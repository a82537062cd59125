#define SECURITY_WIN32

#include "security/Certificates.h"

#include <oleauto.h>
#include <security.h>

#include <array>
#include <iterator>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

std::string OrEmpty(const char* text) { return text ? text : ""; }

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return ToLower(text).find(ToLower(part)) != std::string::npos;
}

// A name that the certificate lacks belongs to nobody.
bool BelongsTo(const CertEntry& entry, std::string_view user, bool useUpnUserPart) {
    return !user.empty() && (EqualsNoCase(user, entry.pszSubject) || EqualsNoCase(user, entry.pszUpn) ||
                             (useUpnUserPart && EqualsNoCase(user, GetUpnUserPart(entry.pszUpn))));
}

// The midnight at which the day of expiry begins.
std::optional<DATE> ExpiryDate(const CertEntry& entry) {
    DATE date = 0;
    if (FAILED(VarDateFromStr(ToWide(entry.pszExpiry).data(), LOCALE_USER_DEFAULT, 0, &date))) return std::nullopt;
    return date;
}

bool IsExpired(const CertEntry& entry) {
    SYSTEMTIME localTime = Clock::LocalTime();
    DATE now = 0;
    const auto expiry = ExpiryDate(entry);
    return expiry && SystemTimeToVariantTime(&localTime, &now) && *expiry < now;
}

std::time_t UnixTime(const FILETIME& time) {
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kSecondsBefore1970 = 11'644'473'600;
    const uint64_t ticks = uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsBefore1970;
}

bool IsValidNow(PCCERT_CONTEXT certificate) {
    const std::time_t now = Clock::Now();
    return UnixTime(certificate->pCertInfo->NotBefore) < now && now < UnixTime(certificate->pCertInfo->NotAfter);
}

// A key that would ask for a PIN is there all the same.
bool HasPrivateKey(PCCERT_CONTEXT certificate) {
    return CryptFindCertificateKeyProvInfo(certificate, CRYPT_FIND_USER_KEYSET_FLAG | CRYPT_FIND_SILENT_KEYSET_FLAG,
                                           nullptr) ||
           GetLastError() == static_cast<DWORD>(NTE_SILENT_CONTEXT);
}

bool DeliverHash(const CertEntry& entry, uint8_t* hashOut, uint32_t& hashLength) {
    const ByteView hash = entry.Hash();
    if (hash.size() > hashLength) return false;
    std::ranges::copy(hash, hashOut);
    hashLength = static_cast<uint32_t>(hash.size());
    return true;
}

std::string ComputerName(COMPUTER_NAME_FORMAT format) {
    char name[1024] = {};
    DWORD size = sizeof name;
    return GetComputerNameExA(format, name, &size) ? FieldText(name) : std::string();
}

const CertEntry* ChooseMachineCert(const CertList& list, const std::string& domain) {
    if (list.size() == 1) return list.front().Get();
    const CertEntry* fallback = nullptr;
    for (const CertEntryPtr& entry : list) {
        if (IsExpired(*entry.Get())) continue;
        if (ContainsNoCase(entry->pszUpn.empty() ? entry->pszSubject : entry->pszUpn, domain)) return entry.Get();
        fallback = list.front().Get();
    }
    return fallback;
}

std::string MachineCertName(const CertEntry& entry) {
    if (!entry.pszSubject.empty()) return entry.pszSubject;
    return entry.pszFriendlyName.empty() ? ComputerName(ComputerNameNetBIOS) : entry.pszFriendlyName;
}

}  // namespace

std::string GetUpnUserPart(std::string_view upn) {
    const size_t at = upn.find('@');
    return at == upn.npos ? std::string() : std::string(upn.substr(0, at));
}

void GradeCertForUser(CertEntry* entry, const char* user, const char* domain) {
    if (!entry || !user) return;
    const bool userMatches = BelongsTo(*entry, user, true);
    const bool domainMatches =
        domain && *domain && (ContainsNoCase(entry->pszUpn, domain) || ContainsNoCase(entry->pszIssuerDc, domain));
    if (domainMatches) {
        entry->nGrade = userMatches ? eGradeUserAndDomain : eGradeDomainOnly;
    } else {
        entry->nGrade = userMatches ? eGradeUserOnly : eGradeNeither;
    }
}

void InsertCertByEkuAndExpiry(CertList& list, CertEntryPtr entry, bool clientAuthentication) {
    const auto sameClass = [&](const CertEntryPtr& member) { return member->nEkuClass == entry->nEkuClass; };
    auto position = std::ranges::find_if(list, sameClass);
    if (position == list.end() && clientAuthentication) position = list.begin();

    const auto expiry = ExpiryDate(*entry.Get());
    for (; position != list.end() && sameClass(*position); ++position) {
        const auto memberExpiry = ExpiryDate(*position->Get());
        if (expiry && memberExpiry && *memberExpiry <= *expiry) break;
    }
    list.insert(position, std::move(entry));
}

bool GetUserCertCandidates(CertList& list, const char* user, const char* domain) try {
    const CertStore personal = OpenCertStore(false, false);
    const CertStore authorities(CertOpenSystemStoreA(0, "CA"));
    std::array<CertList, eGradeNeither> byGrade;

    for (CertContext context; (context = GetNextCert(personal.Get(), std::move(context), false));) {
        const PCCERT_CONTEXT certificate = context.Get();
        CertEntryPtr entry = GetCertEntry(certificate);
        if (!entry) break;
        const bool clientAuthentication = entry->nEkuClass == eEkuClientAuthentication;
        if (!clientAuthentication && entry->nEkuClass != eEkuNoList) continue;
        if (!HasPrivateKey(certificate) || !IsValidNow(certificate)) continue;
        if (IsCertRevoked(personal.Get(), certificate) || IsCertRevoked(authorities.Get(), certificate)) continue;

        GradeCertForUser(entry.Get(), user, domain);
        if (entry->nGrade == eGradeNone) continue;
        CertList& peers = byGrade[entry->nGrade - eGradeUserAndDomain];
        InsertCertByEkuAndExpiry(peers, std::move(entry), clientAuthentication);
    }

    for (CertList& peers : byGrade) std::ranges::move(peers, std::back_inserter(list));
    return !list.empty();
} catch (const std::bad_alloc&) {
    return !list.empty();
}

void GetLoggedOnUserCertCandidates(CertList& list) {
    char account[1024] = {};
    ULONG size = sizeof account - 1;
    char* separator = GetUserNameExA(NameSamCompatible, account, &size) ? std::strchr(account, '\\') : nullptr;
    if (separator) *separator = '\0';
    GetUserCertCandidates(list, separator ? separator + 1 : "", separator ? account : "");
}

bool PickUserCert(const char* user, const char* domain, uint8_t* hashOut, uint32_t* hashLength,
                  bool useUpnUserPart) try {
    if (!hashOut || !hashLength) return false;
    std::fill_n(hashOut, *hashLength, 0);
    CertList list;
    if (!user || !GetCertificatesFromStore(list, false, false)) return false;

    const CertEntry* firstOfUser = nullptr;
    for (const CertEntryPtr& entry : list) {
        if (!BelongsTo(*entry.Get(), user, useUpnUserPart)) continue;
        if (ContainsNoCase(entry->pszUpn, OrEmpty(domain))) return DeliverHash(*entry.Get(), hashOut, *hashLength);
        if (!firstOfUser) firstOfUser = entry.Get();
    }
    return firstOfUser && DeliverHash(*firstOfUser, hashOut, *hashLength);
} catch (const std::bad_alloc&) {
    return false;
}

bool PickMachineCert(const char* domain, uint8_t* hashOut, uint32_t* hashLength, char* nameOut, uint32_t nameSize) try {
    if (!hashOut || !hashLength || !nameOut || nameSize == 0) return false;
    nameOut[0] = '\0';
    uint32_t length = std::exchange(*hashLength, 0);

    CertList list;
    GetCertificatesFromStore(list, false, true);
    const CertEntry* chosen = ChooseMachineCert(list, domain && *domain ? domain : ComputerName(ComputerNameDnsDomain));
    // A hash that does not fit is as good as no choice: the answer stays that the outputs were usable.
    if (!chosen || !DeliverHash(*chosen, hashOut, length)) return true;
    SetFieldCut(nameOut, nameSize, MachineCertName(*chosen));
    *hashLength = length;
    return true;
} catch (const std::bad_alloc&) {
    return true;
}

bool FindRenewedCert(const CertHashBlob* current, CertHashBlob* renewed) try {
    const CertEntryPtr old = FindCertEntry(eMatchHash, current, false, false, 0);
    if (!old || !renewed) return false;
    const std::string& user = old->pszSubject.empty() ? old->pszUpn : old->pszSubject;
    CertList candidates;
    if (user.empty() || old->pszIssuerDc.empty() ||
        !GetUserCertCandidates(candidates, user.c_str(), old->pszIssuerDc.c_str())) {
        return false;
    }

    const auto oldExpiry = ExpiryDate(*old.Get());
    for (const CertEntryPtr& candidate : candidates) {
        if (IsCertEntryMatch(candidate.Get(), eMatchHash, current)) return false;
        if (candidate->nGrade == eGradeUserAndDomain && candidate->nEkuClass == old->nEkuClass && oldExpiry &&
            ExpiryDate(*candidate.Get()) > oldExpiry) {
            *renewed = candidate->HashBlob();
            return true;
        }
    }
    return false;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace tarnex
