#pragma once
// The registry: text and 32-bit number values, whole key trees, single values, and enumeration of
// sub-keys and values reported through events. Each operation opens what it needs and closes it
// again before it returns; nothing shows or logs anything. Keys are those of the 32-bit view, the
// one the 32-bit release sees on 64-bit Windows, whatever the word size of the build.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

// Predefined root keys as the 32-bit handle values the interface carries.
constexpr int32_t kHKeyClassesRoot = static_cast<int32_t>(0x80000000u);
constexpr int32_t kHKeyCurrentUser = static_cast<int32_t>(0x80000001u);
constexpr int32_t kHKeyLocalMachine = static_cast<int32_t>(0x80000002u);
constexpr int32_t kHKeyUsers = static_cast<int32_t>(0x80000003u);

// A 32-bit key handle as Windows takes it; through intptr_t so that the predefined roots
// sign-extend as they must in a 64-bit process.
inline HKEY ToHKey(int32_t key) { return reinterpret_cast<HKEY>(static_cast<intptr_t>(key)); }

class CRegistry {
public:
    using KeyFoundListener = std::function<void(const std::wstring& szKey)>;
    using ValueFoundListener =
        std::function<void(const std::wstring& sValueName, const std::wstring& sValue, const std::wstring& sKind)>;

    // Listeners are called synchronously, one call per item, in enumeration order.
    void AddKeyFoundListener(KeyFoundListener listener);
    void AddValueFoundListener(ValueFoundListener listener);

    int16_t EnumKey(int32_t key, const std::wstring& subKey);
    int16_t EnumKeyFromBase(const std::wstring& path);
    std::wstring ReadString(int32_t key, const std::wstring& subKey, const std::wstring& szEntry,
                            const std::wstring& szDefault, int32_t nBufSize);
    int16_t WriteString(int32_t key, const std::wstring& subKey, const std::wstring& szEntry, const std::wstring& text);
    int32_t ReadNumber(int32_t key, const std::wstring& subKey, const std::wstring& szEntry, int32_t nDefault);
    int16_t WriteNumber(int32_t key, const std::wstring& subKey, const std::wstring& szEntry, int32_t value);
    int32_t DeleteRegNodes(int32_t hKeyRoot, const std::wstring& sKey);
    int32_t DeleteRegValue(int32_t hKeyRoot, const std::wstring& sSubKey, const std::wstring& sValueName);
    int32_t EnumValue(const int32_t& lKey, const std::wstring& sSubKey);

    // A text value exactly as stored, with its type (REG_SZ or REG_EXPAND_SZ); empty when the key
    // or value is missing or holds no text. Read in the registry's own wide form, because the ANSI
    // reads turn characters the code page lacks into look-alikes without saying so.
    struct StoredText {
        DWORD type;
        std::wstring text;
    };
    std::optional<StoredText> ReadStoredText(int32_t key, const std::wstring& subKey, const std::wstring& szEntry);

private:
    std::vector<KeyFoundListener> keyFound_;
    std::vector<ValueFoundListener> valueFound_;
};
