/*
 * Reads one payload entry out of a module's resources, always in the language kPayloadLanguage:
 * the raw bytes of a "CUSTOM" resource, a string picked by hand out of a string-table block, or a
 * digest line from an RCDATA text resource. All three go through LockPayloadResource, which finds,
 * loads and locks the resource and returns a span into the module's own memory. The string and
 * digest readers then parse those bytes themselves. Every failure comes out as a Failure whose
 * text names the entry.
 */
#include "app/PayloadResources.h"

#include <cstring>

#include "resources/ResourceIds.h"
#include "support/AnsiText.h"
#include "support/Failure.h"

namespace {

constexpr WORD kPayloadLanguage = MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);  // 1040
constexpr int kStringsPerBlock = 16;
const LPCSTR kStringType = MAKEINTRESOURCEA(6);  // RT_STRING, in its ANSI form
static_assert(sizeof(wchar_t) == 2, "string-table text is UTF-16");

std::wstring Entry(int16_t number) { return L"Payload entry " + DecimalText(number); }

// The failure of the resource call that just failed; the resource functions do not always set a
// last error, so "not found" stands in for none.
Failure ResourceFailure(const std::wstring& subject) {
    const DWORD code = GetLastError();
    return Failure::FromWin32(code != ERROR_SUCCESS ? code : ERROR_RESOURCE_NAME_NOT_FOUND, subject);
}

// The bytes of one resource in the payload language, without copying them.
std::span<const std::byte> LockPayloadResource(HMODULE module, LPCSTR type, WORD id, const std::wstring& subject) {
    // The last error is cleared first so that ResourceFailure can tell a call that set no error
    // from one that did; a stale code from an earlier call would otherwise be reported.
    SetLastError(ERROR_SUCCESS);
    const HRSRC resource = FindResourceExA(module, type, MAKEINTRESOURCEA(id), kPayloadLanguage);
    if (resource == nullptr) {
        throw ResourceFailure(subject);
    }
    const DWORD size = SizeofResource(module, resource);
    const HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) {
        throw ResourceFailure(subject);
    }
    const void* data = LockResource(loaded);
    if (data == nullptr) {
        // A null lock on a resource of zero bytes gives an empty span instead of a failure.
        if (size == 0) {
            return {};
        }
        throw ResourceFailure(subject);
    }
    return {static_cast<const std::byte*>(data), size};
}

}  // namespace

std::span<const std::byte> LoadPayloadContent(HMODULE module, int16_t number) {
    const std::wstring subject =
        Entry(number) + L": resource \"CUSTOM\" " + DecimalText(number) + L" (language 1040) not found";
    // Resource numbers are 16-bit unsigned, so zero and negative numbers are refused before the
    // cast to WORD, which would turn -1 into 65535.
    if (number <= 0) {
        throw Failure::FromWin32(ERROR_RESOURCE_NAME_NOT_FOUND, subject);
    }
    return LockPayloadResource(module, "CUSTOM", static_cast<WORD>(number), subject);
}

std::wstring LoadPayloadString(HMODULE module, int16_t number) {
    const std::wstring subject = Entry(number) + L": string " + DecimalText(number) + L" (language 1040) not found";
    // String 0 is allowed (block 1, first slot); a negative number would compute a wrong block
    // through the division and the cast.
    if (number < 0) {
        throw Failure::FromWin32(ERROR_RESOURCE_NAME_NOT_FOUND, subject);
    }
    // Strings are stored in blocks of 16: block n/16+1 holds strings n/16*16 to n/16*16+15, each a
    // 16-bit length followed by that many UTF-16 units. An absent string has length 0.
    const std::span<const std::byte> block =
        LockPayloadResource(module, kStringType, static_cast<WORD>(number / kStringsPerBlock + 1), subject);
    const std::wstring damaged =
        Entry(number) + L": string table block " + DecimalText(number / kStringsPerBlock + 1) + L" is damaged";
    size_t offset = 0;
    // The loop walks slots 0 to number % 16 of the block and skips the length and text of each
    // earlier slot. Example: number 101 reads block 101/16+1 = 7, skips slots 0 to 4 and returns
    // slot 5.
    for (int index = 0; index <= number % kStringsPerBlock; ++index) {
        uint16_t length = 0;
        // Both bounds checks keep every read inside the block, so a truncated block is reported as
        // damaged instead of being read past its end.
        if (offset + sizeof length > block.size()) {
            throw Failure::FromWin32(ERROR_INVALID_DATA, damaged);
        }
        std::memcpy(&length, block.data() + offset, sizeof length);
        offset += sizeof length;
        const size_t bytes = size_t{length} * sizeof(wchar_t);
        if (offset + bytes > block.size()) {
            throw Failure::FromWin32(ERROR_INVALID_DATA, damaged);
        }
        if (index == number % kStringsPerBlock) {
            if (length == 0) {
                throw Failure::FromWin32(ERROR_RESOURCE_NAME_NOT_FOUND, subject);
            }
            std::wstring text(length, L'\0');
            std::memcpy(text.data(), block.data() + offset, bytes);
            return text;
        }
        offset += bytes;
    }
    throw Failure::FromWin32(ERROR_RESOURCE_NAME_NOT_FOUND, subject);  // not reached
}

std::string LoadPayloadDigest(HMODULE module, int16_t number) {
    const std::wstring subject = Entry(number) + L": no digest recorded for it (RCDATA " +
                                 DecimalText(IDR_PAYLOAD_DIGESTS) + L"): the package is damaged";
    const std::span<const std::byte> digests =
        LockPayloadResource(module, MAKEINTRESOURCEA(10) /* RT_RCDATA */, IDR_PAYLOAD_DIGESTS, subject);
    const std::string_view text(reinterpret_cast<const char*>(digests.data()), digests.size());
    // The prefix includes the space, so entry 10 ("10 ") cannot match a line for entry 101. A
    // matching line is then exactly 3 + 64 = 67 characters long.
    const std::string prefix = ToAnsi(DecimalText(number)) + " ";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        // Lines may end in CRLF as well as LF; the trailing carriage return is dropped before the
        // length check.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Only the length and the prefix are checked; the 64 digest characters are returned as
        // they are.
        if (line.size() == prefix.size() + 64 && line.starts_with(prefix)) {
            return std::string(line.substr(prefix.size()));
        }
        start = end + 1;
    }
    throw Failure::FromWin32(ERROR_INVALID_DATA, subject);
}
