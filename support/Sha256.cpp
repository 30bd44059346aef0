/*
 * Computes file digests with CryptoAPI. The constructor acquires one verify-only provider, and
 * each Sha256 call makes its own hash object on it, feeds the file through in 1 MiB reads and
 * turns the 32-byte result into hexadecimal text. Every Windows failure along the way is raised as
 * a Failure naming the file.
 */
#include "support/Sha256.h"

#include <vector>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"

FileHasher::FileHasher() {
    // The AES provider is the one that knows SHA-256; no key container is needed to hash.
    if (!CryptAcquireContextA(provider_.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        throw Failure::FromLastError(L"SHA-256");
    }
}

std::string FileHasher::Sha256(const std::wstring& path) const {
    const UniqueFile file(CreateFileA(ToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        throw Failure::FromLastError(path);
    }
    UniqueHandle<ZeroWhenInvalid<HCRYPTHASH, CryptDestroyHash>> hash;
    if (!CryptCreateHash(provider_.Get(), CALG_SHA_256, 0, 0, hash.Put())) {
        throw Failure::FromLastError(path);
    }
    // Only a zero-byte read ends the loop, so a file of any size is hashed whole. An empty file
    // yields the digest of no data.
    std::vector<BYTE> chunk(1 << 20);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
            throw Failure::FromLastError(path);
        }
        if (read == 0) {
            break;
        }
        if (!CryptHashData(hash.Get(), chunk.data(), read, 0)) {
            throw Failure::FromLastError(path);
        }
    }
    BYTE digest[32];
    DWORD size = sizeof digest;
    // The size check makes sure all 32 bytes were filled before they are formatted.
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &size, 0) || size != sizeof digest) {
        throw Failure::FromLastError(path);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // High nibble first: byte 0xA5 becomes "a5", so 32 bytes give 64 digits.
    for (const BYTE b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}
