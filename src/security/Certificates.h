// The certificate queries: choosing the certificate with which a user or the machine authenticates, on top of the
// listing and finding of the system stores.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "security/CertStore.h"

namespace tarnex {

// Empty when there is no at-sign.
std::string GetUpnUserPart(std::string_view upn);

// `domain` may be null.
void GradeCertForUser(CertEntry* entry, const char* user, const char* domain);

// Keeps the records of one usage class together, latest expiry first. A new class goes to the front when
// `clientAuthentication` is set, and else to the end.
void InsertCertByEkuAndExpiry(CertList& list, CertEntryPtr entry, bool clientAuthentication);

// Appends the user's valid, unrevoked certificates that have a key and may authenticate a client, best first.
bool GetUserCertCandidates(CertList& list, const char* user, const char* domain);
void GetLoggedOnUserCertCandidates(CertList& list);

// In these two, `hashLength` takes the capacity of `hashOut` and gives the hash's length. A hash that does not fit is
// not delivered.
bool PickUserCert(const char* user, const char* domain, uint8_t* hashOut, uint32_t* hashLength, bool useUpnUserPart);
// False only for an unusable output. When nothing is chosen, or the hash does not fit, the name is empty and the
// length 0.
bool PickMachineCert(const char* domain, uint8_t* hashOut, uint32_t* hashLength, char* nameOut, uint32_t nameSize);

// A certificate of the same user, issuer domain and usage class that ranks before `current` and expires later.
bool FindRenewedCert(const CertHashBlob* current, CertHashBlob* renewed);

}  // namespace tarnex
