// Windows' own cipher, which can be told to refuse a block.
#include "sim/windows/simwin/Takeover.h"
// After windows.h, which it needs.
#include <wincrypt.h>

namespace {

// The number SparedBlocks of the node Cipher lets that many blocks pass before a fault takes effect.
bool Refuses(const char* operation) {
    const sim::Node cipher("Cipher");
    if (!cipher.Flag("SparedBlocks")) return sim::FaultAsLastError(operation);
    cipher.Add("SparedBlocks", -1);
    return false;
}

}  // namespace

TAKE_OVER(BOOL, CryptEncrypt, HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length,
          DWORD size) {
    return !Refuses("CryptEncrypt") && CryptEncrypt(key, hash, final, flags, data, length, size);
}

TAKE_OVER(BOOL, CryptDecrypt, HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* length) {
    return !Refuses("CryptDecrypt") && CryptDecrypt(key, hash, final, flags, data, length);
}
