#include "security/CapiEncrypter.h"

#include <new>

#include "common/Trace.h"
#include "platform/File.h"

namespace tarnex {
namespace {

constexpr char kProviderName[] = "Microsoft Base Cryptographic Provider v1.0";
constexpr DWORD kKeyOf40Bits = 0x00280000;

constexpr size_t kBlockSize = 1000;
constexpr size_t kSpareBytes = 2001;
// From this length on, a result and its spare bytes no longer stay below 0xFFFFFFFF.
constexpr uint64_t kLengthLimit = 0xFFFFF82E;

struct Encrypting {
    using Refused = CNotEncryptException;
    using CannotOpenInput = CNotOpenPlaintextFileException;
    using CannotRead = CReadPlaintextFileException;
    using CannotOpenOutput = CNotOpenCiphertextFileException;
    using CannotWrite = CWriteCiphertextFileException;

    static BOOL Run(HCRYPTKEY key, BOOL final, uint8_t* block, DWORD* length) {
        return CryptEncrypt(key, 0, final, 0, block, length, kBlockSize);
    }
};

struct Decrypting {
    using Refused = CNotDecryptException;
    using CannotOpenInput = CNotOpenCiphertextFileException;
    using CannotRead = CReadCiphertextFileException;
    using CannotOpenOutput = CNotOpenPlaintextFileException;
    using CannotWrite = CWritePlaintextFileException;

    static BOOL Run(HCRYPTKEY key, BOOL final, uint8_t* block, DWORD* length) {
        return CryptDecrypt(key, 0, final, 0, block, length);
    }
};

// What becomes of the empty block that follows an input of whole blocks. Only a final block restarts the key stream.
enum class EmptyBlock { Cipher, Skip };

// `read` fills a block and gives its length; `write` takes the processed block.
template <class Direction, class Read, class Write>
void RunBlocks(HCRYPTKEY key, EmptyBlock empty, Read read, Write write) {
    uint8_t block[kBlockSize + 8];
    const WipeOnExit wipe(block);
    for (bool final = false; !final;) {
        DWORD length = static_cast<DWORD>(read(ByteSpan(block, kBlockSize)));
        final = length < kBlockSize;
        if (length == 0 && empty == EmptyBlock::Skip) break;
        if (!Direction::Run(key, final, block, &length)) throw typename Direction::Refused();
        write(ByteView(block, length));
    }
}

template <class Direction, class Read>
uint32_t RunIntoMemory(HCRYPTKEY key, EmptyBlock empty, Read read, ByteSpan out) {
    size_t produced = 0;
    RunBlocks<Direction>(key, empty, read, [&](ByteView block) {
        // Only a file that has grown since it was measured can bring this about.
        if (block.size() > out.size() - produced) throw typename Direction::CannotRead();
        std::ranges::copy(block, out.begin() + produced);
        produced += block.size();
    });
    return static_cast<uint32_t>(produced);
}

auto MemoryReader(ByteView& rest) {
    return [&rest](ByteSpan block) {
        const size_t length = std::min(rest.size(), block.size());
        std::copy_n(rest.begin(), length, block.begin());
        rest = rest.subspan(length);
        return length;
    };
}

template <class Direction>
auto FileReader(const File& file) {
    return [&file](ByteSpan block) {
        const auto length = file.Read(block);
        if (!length) throw typename Direction::CannotRead();
        return *length;
    };
}

template <class Direction>
File OpenInput(const char* path) {
    File file = path ? File::OpenRead(path) : File();
    if (!file) throw typename Direction::CannotOpenInput();
    return file;
}

File CreateOutput(const char* path) { return path ? File::Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS) : File(); }

template <class Direction>
uint32_t RunIntoCallerBuffer(HCRYPTKEY key, ByteView in, uint8_t* out) {
    ZeroFill(out, in.size());
    const EmptyBlock empty = in.empty() ? EmptyBlock::Cipher : EmptyBlock::Skip;
    return RunIntoMemory<Direction>(key, empty, MemoryReader(in), {out, in.size()});
}

// `out` and `outLength` change only on success.
template <class Direction, class Read>
void RunIntoNewBuffer(HCRYPTKEY key, EmptyBlock empty, Read read, size_t length, Bytes& out, uint32_t* outLength) {
    Bytes buffer;
    try {
        buffer.resize(length + kSpareBytes);
    } catch (const std::bad_alloc&) {
        throw CNoMoreMemoryException();
    }
    const WipeOnExit wipe(buffer);
    *outLength = RunIntoMemory<Direction>(key, empty, read, ByteSpan(buffer).first(length));
    out.swap(buffer);
}

template <class Direction>
void RunFileIntoNewBuffer(HCRYPTKEY key, EmptyBlock empty, const char* path, Bytes& out, uint32_t* outLength) {
    const File file = OpenInput<Direction>(path);
    const auto size = file.Size();
    if (!size || *size >= kLengthLimit) throw CNotOpenCiphertextFileException();
    RunIntoNewBuffer<Direction>(key, empty, FileReader<Direction>(file), *size, out, outLength);
}

template <class Direction>
void RunFileIntoFile(HCRYPTKEY key, const char* inPath, const char* outPath) {
    const File in = OpenInput<Direction>(inPath);
    const File out = CreateOutput(outPath);
    if (!out) throw typename Direction::CannotOpenOutput();
    RunBlocks<Direction>(key, EmptyBlock::Skip, FileReader<Direction>(in), [&](ByteView block) {
        if (!out.Write(block)) throw typename Direction::CannotWrite();
    });
}

Owned<HCRYPTPROV, ReleaseCryptProvider> AcquireProvider() {
    Owned<HCRYPTPROV, ReleaseCryptProvider> provider;
    if (!CryptAcquireContextA(provider.Put(), nullptr, kProviderName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        throw CNotAcquireCryptoProviderException();
    }
    return provider;
}

}  // namespace

CCapiEncrypter::CCapiEncrypter(const char* password) {
    try {
        Initialize(password);
    } catch (...) {
        TRACE(kTraceFailure, "CCapiEncrypter::CCapiEncrypter: Exception caught in catch all block.");
        throw;
    }
}

void CCapiEncrypter::Initialize(const char* password) {
    m_hProv = AcquireProvider();
    Owned<HCRYPTHASH, CryptDestroyHash> hash;
    if (!CryptCreateHash(m_hProv.Get(), CALG_SHA1, 0, 0, hash.Put())) throw CNotCreateHashObjectException();
    if (!password) throw CNotHashRandomKeyException();
    const ByteView text = TextBytes(password);
    if (!CryptHashData(hash.Get(), text.data(), static_cast<DWORD>(text.size()), 0)) throw CNotHashRandomKeyException();
    if (!CryptDeriveKey(m_hProv.Get(), CALG_RC4, hash.Get(), kKeyOf40Bits, m_hKey.Put())) {
        throw CNotDeriveKeyException();
    }
}

HCRYPTKEY CCapiEncrypter::CheckedKey() const {
    if (!m_hKey) throw CNotDeriveKeyException();
    if (!m_hProv) throw CNotAcquireCryptoProviderException();
    return m_hKey.Get();
}

void CCapiEncrypter::EncryptPlaintext(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) try {
    *outLength = RunIntoCallerBuffer<Encrypting>(CheckedKey(), {in, length}, out);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::EncryptPlaintext: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::DecryptCiphertext(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength) try {
    *outLength = RunIntoCallerBuffer<Decrypting>(CheckedKey(), {in, length}, out);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::DecryptCiphertext: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::EncryptPlaintext(const uint8_t* in, uint32_t length, Bytes& out, uint32_t* outLength) try {
    const HCRYPTKEY key = CheckedKey();
    if (length >= kLengthLimit) throw CNoMem4PlaintextException();
    ByteView rest(in, length);
    RunIntoNewBuffer<Encrypting>(key, EmptyBlock::Cipher, MemoryReader(rest), length, out, outLength);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::EncryptPlaintext: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::DecryptCiphertext(const uint8_t* in, uint32_t length, Bytes& out, uint32_t* outLength) try {
    const HCRYPTKEY key = CheckedKey();
    if (length >= kLengthLimit) throw CNoMem4PlaintextException();
    ByteView rest(in, length);
    RunIntoNewBuffer<Decrypting>(key, EmptyBlock::Cipher, MemoryReader(rest), length, out, outLength);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::DecryptCiphertext: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::EncryptFileToBuffer(const char* path, Bytes& out, uint32_t* outLength) try {
    RunFileIntoNewBuffer<Encrypting>(CheckedKey(), EmptyBlock::Cipher, path, out, outLength);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::EncryptFileToBuffer: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::DecryptFileToBuffer(const char* path, Bytes& out, uint32_t* outLength) try {
    RunFileIntoNewBuffer<Decrypting>(CheckedKey(), EmptyBlock::Skip, path, out, outLength);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::DecryptFileToBuffer: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::FreeBuffer(Bytes& buffer) {
    Wipe(buffer);
    buffer = Bytes();
}

void CCapiEncrypter::EncryptFileToFile(const char* plaintextPath, const char* ciphertextPath) try {
    RunFileIntoFile<Encrypting>(CheckedKey(), plaintextPath, ciphertextPath);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::EncryptFileToFile: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::DecryptFileToFile(const char* ciphertextPath, const char* plaintextPath) try {
    RunFileIntoFile<Decrypting>(CheckedKey(), ciphertextPath, plaintextPath);
} catch (...) {
    TRACE(kTraceFailure, "CCapiEncrypter::DecryptFileToFile: Exception caught in catch all block.");
    throw;
}

void CCapiEncrypter::GenRandomData(uint8_t* buffer, uint32_t length) {
    const auto provider = AcquireProvider();
    if (!CryptGenRandom(provider.Get(), length, ZeroFill(buffer, length))) throw CNotGenRandomDataException();
}

uint32_t CCapiEncrypter::WriteTextToFile(const char* path, const char* text) {
    const File file = CreateOutput(path);
    if (!file) return UINT32_MAX;
    return file.Write(text ? text : "");
}

uint8_t* ZeroFill(uint8_t* buffer, uint64_t length) {
    Wipe({buffer, length});
    return buffer;
}

}  // namespace tarnex
