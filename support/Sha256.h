#pragma once
// SHA-256 digests with the hashing Windows itself provides (the CryptoAPI of advapi32, whose
// provider the system loads from its own folder): no extra DLL comes with the package.
#include <string>

#include <windows.h>

#include <wincrypt.h>

#include "support/Handles.h"

struct CryptProviderTraits {
    using Type = HCRYPTPROV;
    static Type Invalid() noexcept { return 0; }
    static void Close(Type h) noexcept { CryptReleaseContext(h, 0); }
};

// Hashes files with one provider: acquiring it is the slow part (tens of milliseconds under
// Wine), so a write-out acquires it once for all its files.
class FileHasher {
public:
    // Raises a Failure when Windows offers no SHA-256.
    FileHasher();

    // The SHA-256 digest of the file at `path`, as 64 lower-case hexadecimal digits. A file that
    // cannot be read raises a Failure naming it.
    std::string Sha256(const std::wstring& path) const;

private:
    UniqueHandle<CryptProviderTraits> provider_;
};
