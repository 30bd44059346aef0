#pragma once
// Reading the payload package from an executable's resources: entry n is the resource of type
// "CUSTOM" numbered n (the file's bytes) and string-table entry n ("kind,file name"), both in
// Italian (Italy), language 1040.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <windows.h>

// The content of entry `number`, exactly as many bytes as the file had. The bytes stay inside the
// loaded module (no copy) and are valid as long as `module` stays loaded. A missing entry raises a
// Failure naming it.
std::span<const std::byte> LoadPayloadContent(HMODULE module, int16_t number);

// The string of entry `number`, such as L"app,PackVer.dat". A missing (or empty) string raises a
// Failure naming the entry.
std::wstring LoadPayloadString(HMODULE module, int16_t number);

// The SHA-256 digest the build recorded for entry `number` (64 lower-case hexadecimal digits), from
// the package's digest resource (RCDATA IDR_PAYLOAD_DIGESTS: a line "<number> <digest>" per entry).
// A missing resource or entry raises a Failure naming the entry: the package is damaged.
std::string LoadPayloadDigest(HMODULE module, int16_t number);
