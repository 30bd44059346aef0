#include "support/CRegistry.h"

#include <string>
#include <string_view>
#include <vector>

#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/Handles.h"

namespace {

// The release is a 32-bit program and so sees the 32-bit view of the registry on 64-bit Windows.
// Every open and create asks for that view explicitly, so that the 64-bit build reads and writes
// the very same keys; in a 32-bit process the flag changes nothing.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Key names are at most 255 characters; the buffer leaves room for the terminating zero and more.
constexpr DWORD kKeyNameChars = 261;
constexpr DWORD kValueNameChars = 260;
constexpr DWORD kValueDataBytes = 255;

const std::wstring kSettingsBase = L"Software\\VB and VBA Program Settings\\";

LSTATUS OpenKey(int32_t key, const std::string& subKey, REGSAM access, UniqueRegKey& opened) {
    return RegOpenKeyExA(ToHKey(key), subKey.c_str(), 0, access | kView, opened.Put());
}

LSTATUS OpenKey(HKEY key, const std::string& subKey, REGSAM access, UniqueRegKey& opened) {
    return RegOpenKeyExA(key, subKey.c_str(), 0, access | kView, opened.Put());
}

// RegDeleteKeyA takes no view flag; RegDeleteKeyExA does.
LSTATUS DeleteKey(HKEY key, const std::string& subKey) { return RegDeleteKeyExA(key, subKey.c_str(), kView, 0); }

// The two reads accept a path written with a closing backslash: exactly one is dropped.
std::string ReadPath(const std::wstring& subKey) {
    std::wstring path = subKey;
    if (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return ToAnsi(path);
}

LSTATUS CreateKey(int32_t key, const std::wstring& subKey, UniqueRegKey& created) {
    DWORD disposition = 0;
    char noClass[] = "";
    return RegCreateKeyExA(ToHKey(key), ToAnsi(subKey).c_str(), 0, noClass, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS | kView, nullptr, created.Put(), &disposition);
}

// Two upper-case hexadecimal digits per byte, nothing between them.
std::wstring HexText(const BYTE* data, DWORD size) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(static_cast<size_t>(size) * 2);
    for (DWORD i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

// Deletes `subKey` of `root` with its whole subtree and returns the status of the last deletion.
// Sub-key names stay in their ANSI form all the way down.
LSTATUS DeleteTree(HKEY root, const std::string& subKey) {
    if (DeleteKey(root, subKey) == ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    {
        UniqueRegKey opened;
        LSTATUS status = OpenKey(root, subKey, KEY_ALL_ACCESS, opened);
        while (status == ERROR_SUCCESS) {
            // Index 0 every time: each pass removes the sub-key that stood there.
            char name[kKeyNameChars];
            DWORD nameChars = kKeyNameChars;
            status = RegEnumKeyExA(opened.Get(), 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_SUCCESS) {
                status = DeleteTree(opened.Get(), std::string(name, nameChars));
            }
        }
    }
    return DeleteKey(root, subKey);
}

}  // namespace

void CRegistry::AddKeyFoundListener(KeyFoundListener listener) { keyFound_.push_back(std::move(listener)); }

void CRegistry::AddValueFoundListener(ValueFoundListener listener) { valueFound_.push_back(std::move(listener)); }

int16_t CRegistry::EnumKey(int32_t key, const std::wstring& subKey) {
    int32_t count = 0;
    {
        UniqueRegKey opened;
        if (OpenKey(key, ToAnsi(subKey), KEY_ENUMERATE_SUB_KEYS, opened) != ERROR_SUCCESS) {
            return 0;
        }
        for (DWORD index = 0;; ++index) {
            char name[kKeyNameChars];
            DWORD nameChars = kKeyNameChars;
            if (RegEnumKeyExA(opened.Get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;  // normally ERROR_NO_MORE_ITEMS
            }
            ++count;
            const std::wstring szKey = FromAnsi(std::string_view(name, nameChars));
            // A copy, so that a listener attached from inside a listener cannot disturb this call.
            const std::vector<KeyFoundListener> listeners = keyFound_;
            for (const KeyFoundListener& listener : listeners) {
                listener(szKey);
            }
        }
    }
    // The count is 16-bit: every key has been reported and the key closed before this fails.
    if (count > INT16_MAX) {
        throw Failure::Overflow();
    }
    return static_cast<int16_t>(count);
}

int16_t CRegistry::EnumKeyFromBase(const std::wstring& path) { return EnumKey(kHKeyCurrentUser, kSettingsBase + path); }

std::wstring CRegistry::ReadString(int32_t key, const std::wstring& subKey, const std::wstring& szEntry,
                                   const std::wstring& szDefault, int32_t nBufSize) {
    UniqueRegKey opened;
    if (OpenKey(key, ReadPath(subKey), KEY_READ, opened) != ERROR_SUCCESS) {
        return szDefault;
    }
    if (nBufSize < 0) {
        throw Failure::InvalidArgument();
    }
    // Never hand Windows a null buffer: with a null buffer the query succeeds and only reports the
    // size, where a zero-byte buffer must fail for any value that has data.
    std::vector<BYTE> buffer(static_cast<size_t>(nBufSize) + 1, 0);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(nBufSize);
    const LSTATUS status =
        RegQueryValueExA(opened.Get(), ToAnsi(szEntry).c_str(), nullptr, &type, buffer.data(), &size);
    opened.Reset();
    if (status != ERROR_SUCCESS) {
        return szDefault;
    }
    // Whatever the type, the data is taken as ANSI text less its last byte (a string's zero).
    if (size == 0) {
        return {};
    }
    return FromAnsi(std::string_view(reinterpret_cast<const char*>(buffer.data()), size - 1));
}

std::optional<CRegistry::StoredText> CRegistry::ReadStoredText(int32_t key, const std::wstring& subKey,
                                                               const std::wstring& szEntry) {
    UniqueRegKey opened;
    if (OpenKey(key, ReadPath(subKey), KEY_QUERY_VALUE, opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(opened.Get(), szEntry.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // One spare character: stored text need not end in a zero.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(opened.Get(), szEntry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return StoredText{type, text};
}

int16_t CRegistry::WriteString(int32_t key, const std::wstring& subKey, const std::wstring& szEntry,
                               const std::wstring& text) {
    UniqueRegKey created;
    const LSTATUS createStatus = CreateKey(key, subKey, created);
    if (createStatus != ERROR_SUCCESS) {
        return static_cast<int16_t>(createStatus);
    }
    const std::string data = ToAnsi(text);
    const LSTATUS status =
        RegSetValueExA(created.Get(), ToAnsi(szEntry).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    return static_cast<int16_t>(status);
}

int32_t CRegistry::ReadNumber(int32_t key, const std::wstring& subKey, const std::wstring& szEntry, int32_t nDefault) {
    UniqueRegKey opened;
    if (OpenKey(key, ReadPath(subKey), KEY_READ, opened) != ERROR_SUCCESS) {
        return nDefault;
    }
    // Up to four bytes of any type, little-endian; the bytes not supplied stay zero.
    DWORD number = 0;
    DWORD type = 0;
    DWORD size = sizeof number;
    const LSTATUS status = RegQueryValueExA(opened.Get(), ToAnsi(szEntry).c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(&number), &size);
    return status == ERROR_SUCCESS ? static_cast<int32_t>(number) : nDefault;
}

int16_t CRegistry::WriteNumber(int32_t key, const std::wstring& subKey, const std::wstring& szEntry, int32_t value) {
    UniqueRegKey created;
    const LSTATUS createStatus = CreateKey(key, subKey, created);
    if (createStatus != ERROR_SUCCESS) {
        return static_cast<int16_t>(createStatus);
    }
    const DWORD data = static_cast<DWORD>(value);
    const LSTATUS status = RegSetValueExA(created.Get(), ToAnsi(szEntry).c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&data), sizeof data);
    return static_cast<int16_t>(status);
}

int32_t CRegistry::DeleteRegNodes(int32_t hKeyRoot, const std::wstring& sKey) {
    return static_cast<int32_t>(DeleteTree(ToHKey(hKeyRoot), ToAnsi(sKey)));
}

int32_t CRegistry::DeleteRegValue(int32_t hKeyRoot, const std::wstring& sSubKey, const std::wstring& sValueName) {
    UniqueRegKey opened;
    const LSTATUS openStatus = OpenKey(hKeyRoot, ToAnsi(sSubKey), KEY_SET_VALUE, opened);
    if (openStatus != ERROR_SUCCESS) {
        return static_cast<int32_t>(openStatus);
    }
    return static_cast<int32_t>(RegDeleteValueA(opened.Get(), ToAnsi(sValueName).c_str()));
}

int32_t CRegistry::EnumValue(const int32_t& lKey, const std::wstring& sSubKey) {
    UniqueRegKey opened;
    if (OpenKey(lKey, ToAnsi(sSubKey), KEY_QUERY_VALUE, opened) != ERROR_SUCCESS) {
        return -1;
    }
    for (DWORD index = 0;; ++index) {
        char name[kValueNameChars];
        DWORD nameChars = kValueNameChars;
        BYTE data[kValueDataBytes];
        DWORD dataSize = kValueDataBytes;
        DWORD type = 0;
        // Fails with ERROR_NO_MORE_ITEMS at the end, and with ERROR_MORE_DATA at the first value
        // whose name or data does not fit: the walk ends there too.
        if (RegEnumValueA(opened.Get(), index, name, &nameChars, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) {
            break;
        }
        std::wstring sValue;
        std::wstring sKind;
        if (type == REG_SZ) {
            if (dataSize > 1) {
                sValue = FromAnsi(std::string_view(reinterpret_cast<const char*>(data), dataSize - 1));
            }
            sKind = L"Str";
        } else if (type == REG_BINARY) {
            sValue = HexText(data, dataSize);
            sKind = L"Bin";
        }
        const std::wstring sValueName = FromAnsi(std::string_view(name, nameChars));
        const std::vector<ValueFoundListener> listeners = valueFound_;
        for (const ValueFoundListener& listener : listeners) {
            listener(sValueName, sValue, sKind);
        }
    }
    return -1;
}
