#pragma once
// SHA-256 digests with the hashing Windows itself provides (the CryptoAPI of advapi32, whose
// provider the system loads from its own folder): no extra DLL comes with the package.
#include <string>

// The SHA-256 digest of the file at `path`, as 64 lower-case hexadecimal digits. A file that
// cannot be read, or hashing that Windows refuses, raises a Failure naming the file.
std::string FileSha256(const std::wstring& path);
