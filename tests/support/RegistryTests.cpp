/*
 * Tests CRegistry against the real registry in the 32-bit view that the release uses. Raw helpers
 * write and read values directly through the Win32 API, so expectations never depend on CRegistry
 * itself. OwnedKey gives each test a private tree that is removed afterwards, and LockedKey
 * empties a key's access list to provoke access errors. NextKeyHandle detects keys left open by
 * comparing the handle value the next open receives before and after an operation. Roots are
 * passed to CRegistry as int32_t values, either kHKeyCurrentUser, kHKeyLocalMachine or an opened
 * handle narrowed by HandleValue. Enumerations report through the listeners added with
 * AddKeyFoundListener and AddValueFoundListener.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/AnsiText.h"
#include "support/CRegistry.h"
#include "support/Failure.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"

namespace {

// The 32-bit view, the one the release sees; HKCU\Software is the same in both views.
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// A string's bytes as the registry keeps them, with the terminating zero.
std::string Sz(const std::string& text) { return text + '\0'; }

// Narrows a handle the test opened to the int32_t root that CRegistry takes, so that paths can be
// resolved relative to that key.
int32_t HandleValue(HKEY key) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(key)); }

// Turns the int32_t root into the HKEY that the raw Win32 calls below need, using ToHKey.
HKEY Root(int32_t root) { return ToHKey(root); }

// Writes exactly the given bytes under the given type, creating any missing key levels, without
// going through CRegistry. This lets tests store data CRegistry would never write: strings without
// a terminating zero, odd lengths, or a type that does not match the bytes.
void SetRaw(int32_t root, const std::wstring& path, const std::string& name, DWORD type, const std::string& bytes) {
    UniqueRegKey key;
    if (RegCreateKeyExA(Root(root), ToAnsi(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView32, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS ||
        RegSetValueExA(key.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS) {
        // Throwing ends the test at once, rather than letting it go on checking data that was
        // never stored.
        throw std::runtime_error("cannot set " + ToAnsi(path) + " " + name);
    }
}

// Creates the key and any missing levels above it in the 32-bit view; an existing key is simply
// opened and closed again.
void CreateRaw(int32_t root, const std::wstring& path) {
    UniqueRegKey key;
    if (RegCreateKeyExA(Root(root), ToAnsi(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView32, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create " + ToAnsi(path));
    }
}

// Adds no view flag of its own: callers pass the view in access, and some tests open without one
// because HKCU\Software is the same in both views.
LSTATUS OpenRaw(int32_t root, const std::wstring& path, REGSAM access, UniqueRegKey& key) {
    return RegOpenKeyExA(Root(root), ToAnsi(path).c_str(), 0, access, key.Put());
}

// Only whether the key can be opened for reading counts, so a key that exists but is denied by
// LockedKey reads as absent.
bool KeyExists(int32_t root, const std::wstring& path) {
    UniqueRegKey key;
    return OpenRaw(root, path, KEY_READ | kView32, key) == ERROR_SUCCESS;
}

struct RawValue {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::string bytes;
};

// status holds the first failure: the open's error, or ERROR_FILE_NOT_FOUND for a missing value.
// view defaults to the 32-bit view; the machine tests pass 0 or KEY_WOW64_64KEY to look into the
// other views.
RawValue GetRaw(int32_t root, const std::wstring& path, const std::string& name, REGSAM view = kView32) {
    RawValue value;
    UniqueRegKey key;
    value.status = OpenRaw(root, path, KEY_READ | view, key);
    if (value.status != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    // A first query with no buffer only learns the size, so that the buffer can be sized exactly
    // for the second query.
    value.status = RegQueryValueExA(key.Get(), name.c_str(), nullptr, &value.type, nullptr, &size);
    if (value.status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        value.status = RegQueryValueExA(key.Get(), name.c_str(), nullptr, &value.type,
                                        reinterpret_cast<BYTE*>(value.bytes.data()), &size);
        // The second query writes back the number of bytes it returned, and the buffer is trimmed
        // to that count.
        value.bytes.resize(size);
    }
    return value;
}

// A key tree the test owns, removed with everything under it when the owner goes.
class OwnedKey {
public:
    // Removing first clears anything left by an earlier run that was cut short, so each test
    // starts from an empty key.
    OwnedKey(int32_t root, std::wstring path) : root_(root), path_(std::move(path)) {
        Remove();
        CreateRaw(root_, path_);
    }
    ~OwnedKey() { Remove(); }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    int32_t Root() const { return root_; }
    const std::wstring& Path() const { return path_; }
    std::wstring Sub(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    // RegDeleteTreeA with no sub-key name empties the opened key. The key itself is then deleted
    // by path in the 32-bit view. A key that cannot be opened is left alone, and errors are
    // ignored so the destructor never throws.
    void Remove() {
        UniqueRegKey key;
        if (OpenRaw(root_, path_, KEY_ALL_ACCESS | kView32, key) == ERROR_SUCCESS) {
            RegDeleteTreeA(key.Get(), nullptr);
            key.Reset();
            RegDeleteKeyExA(ToHKey(root_), ToAnsi(path_).c_str(), kView32, 0);
        }
    }

    int32_t root_;
    std::wstring path_;
};

// A key that nobody may open: its access list is empty. Unlocking gives everyone full access
// again so that the owning tree can be removed.
class LockedKey {
public:
    // The ACL in aclBuffer_ is initialised with no entries. A present but empty access list grants
    // nothing to anyone. The key is opened with KEY_ALL_ACCESS to apply it, and then a read open
    // must fail with ERROR_ACCESS_DENIED.
    LockedKey(int32_t root, std::wstring path) : root_(root), path_(std::move(path)) {
        ACL* acl = reinterpret_cast<ACL*>(aclBuffer_);
        InitializeAcl(acl, sizeof aclBuffer_, ACL_REVISION);
        Apply(KEY_ALL_ACCESS, acl);
        // The lock must really hold, or the tests that rely on it would prove nothing.
        UniqueRegKey probe;
        if (OpenRaw(root_, path_, KEY_READ | kView32, probe) != ERROR_ACCESS_DENIED) {
            throw std::runtime_error("the access list does not deny access");
        }
    }
    ~LockedKey() { Unlock(); }
    LockedKey(const LockedKey&) = delete;
    LockedKey& operator=(const LockedKey&) = delete;

    // A null access list grants everyone full access. The key is opened with WRITE_DAC alone,
    // which the owner keeps even under an empty list. locked_ makes a second call, such as the
    // destructor's after an explicit Unlock, do nothing. Tests unlock before inspecting the key,
    // since their raw reads would otherwise be denied.
    void Unlock() {
        if (locked_) {
            Apply(WRITE_DAC, nullptr);  // the owner may always change the access list
            locked_ = false;
        }
    }

private:
    // A fresh descriptor is built on each call with the access list marked present. A null acl
    // therefore means full access, not "no change".
    void Apply(REGSAM access, ACL* acl) {
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
        UniqueRegKey key;
        if (OpenRaw(root_, path_, access | kView32, key) != ERROR_SUCCESS ||
            RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot change the access list of " + ToAnsi(path_));
        }
    }

    int32_t root_;
    std::wstring path_;
    bool locked_ = true;
    // Holds the ACL header that InitializeAcl writes. It is aligned like a DWORD because the ACL
    // structure is read in place from this buffer.
    alignas(DWORD) BYTE aclBuffer_[64];
};

// Handles are handed out lowest free slot first, so the value the next key open gets changes when
// an operation leaves a key open.
intptr_t NextKeyHandle() {
    // The first exception a process throws makes Wine open two handles of its own for good: throw
    // one first, so that they are not taken for a key left open.
    static const bool warmedUp = [] {
        // This lambda initialises a function-local static, so the warm-up throw happens only on
        // the first call in the process.
        try {
            throw std::runtime_error("warm-up");
        } catch (const std::runtime_error&) {
        }
        return true;
    }();
    (void)warmedUp;
    // The key opened here is closed again on return. The value returned is the slot an open would
    // take now, so calling this twice in a row gives the same number unless something in between
    // kept a key open.
    UniqueRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open HKCU\\Software");
    }
    return reinterpret_cast<intptr_t>(key.Get());
}

// listener tags which listener saw the key, so one vector can check the order across several
// listeners.
struct KeyEvent {
    std::wstring listener;
    std::wstring szKey;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of events.
    bool operator==(const KeyEvent&) const = default;
};

// Holds the name, text and kind exactly as a value listener received them.
struct ValueEvent {
    std::wstring sValueName;
    std::wstring sValue;
    std::wstring sKind;
    bool operator==(const ValueEvent&) const = default;
};

// gtest calls these overloads to print a mismatching event readably instead of as raw bytes.
void PrintTo(const KeyEvent& e, std::ostream* os) { *os << ToAnsi(e.listener) << ":" << ToAnsi(e.szKey); }
void PrintTo(const ValueEvent& e, std::ostream* os) {
    *os << "(" << ToAnsi(e.sValueName) << ", \"" << ToAnsi(e.sValue) << "\", " << ToAnsi(e.sKind) << ")";
}

// Lists the registry's own enumeration order, which serves as the reference. The loop stops at the
// first error, which includes running out of sub-keys. A key that cannot be opened gives an empty
// list.
std::vector<std::wstring> RawSubKeys(int32_t root, const std::wstring& path) {
    std::vector<std::wstring> names;
    UniqueRegKey key;
    if (OpenRaw(root, path, KEY_READ | kView32, key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[300];
        // chars goes in as the buffer size and comes back as the length of the name found.
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return names;
        }
        names.push_back(FromAnsi(std::string_view(name, chars)));
    }
}

// Every test owns a key of its own under HKCU, removed again whatever the outcome.
class RegistryTest : public ::testing::Test {
protected:
    // UniqueName gives every test a fresh key. Emplacing in SetUp runs OwnedKey's
    // clean-then-create step once per test.
    void SetUp() override { key_.emplace(kHKeyCurrentUser, L"Software\\BrambleUpdTests\\" + UniqueName(L"key")); }
    void TearDown() override {
        // The test's own tree goes first. The shared parent can be deleted only once it has no
        // sub-keys left, so another test's leftover tree keeps it in place.
        key_.reset();
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\BrambleUpdTests");  // only when no other test left one
    }

    const OwnedKey& Key() const { return *key_; }
    std::wstring Sub(const std::wstring& relative) const { return key_->Sub(relative); }

    std::optional<OwnedKey> key_;
};

// ---------------------------------------------------------------------------------------------
// ReadString

struct ReadStringCase {
    // Each case stores one value under the key "Data", then reads it back through subKey with a
    // buffer of nBufSize bytes.
    const char* label;
    DWORD type;  // REG_NONE: nothing stored
    std::string data;
    const wchar_t* subKey;  // relative to the test's key; the value is stored under "Data"
    const wchar_t* entry;
    // This is the buffer size in bytes handed to ReadString, and it must cover the terminating
    // zero.
    int32_t nBufSize;
    std::wstring expected;
};

void PrintTo(const ReadStringCase& c, std::ostream* os) { *os << c.label; }

class ReadStringTest : public RegistryTest, public ::testing::WithParamInterface<ReadStringCase> {};

// "Data" is always created, so the "Missing" case tests a missing key under an existing parent.
TEST_P(ReadStringTest, ReadsTheStoredBytesOrFallsBackToTheDefault) {
    const ReadStringCase& c = GetParam();
    CreateRaw(kHKeyCurrentUser, Sub(L"Data"));
    if (c.type != REG_NONE) {
        SetRaw(kHKeyCurrentUser, Sub(L"Data"), ToAnsi(c.entry), c.type, c.data);
    }
    EXPECT_EQ(CRegistry().ReadString(kHKeyCurrentUser, Sub(c.subKey), c.entry, L"<default>", c.nBufSize), c.expected);
}

const std::string k199(199, 'a');
const std::string k200(200, 'b');

// The value is read whole or not at all: 199 characters plus the zero fill 200 bytes, but 200
// characters need 201 bytes and give the default. "hello" needs 6 bytes and fails with 5. Any type
// is read as bytes less the last one: "xyz" as binary gives "xy", and an embedded zero stays. With
// no bytes stored, even a zero-byte buffer gives "", not the default.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadStringTest,
    ::testing::Values(
        ReadStringCase{"text", REG_SZ, Sz("hello"), L"Data", L"v", 200, L"hello"},
        ReadStringCase{"trailing backslash dropped", REG_SZ, Sz("hello"), L"Data\\", L"v", 200, L"hello"},
        ReadStringCase{"default value of the key", REG_SZ, Sz("C:\\Bramble\\Bramble.exe"), L"Data", L"", 200,
                       L"C:\\Bramble\\Bramble.exe"},
        ReadStringCase{"199 characters fit 200 bytes", REG_SZ, Sz(k199), L"Data", L"v", 200, std::wstring(199, L'a')},
        ReadStringCase{"200 characters read as absent", REG_SZ, Sz(k200), L"Data", L"v", 200, L"<default>"},
        ReadStringCase{"exact fit of a short buffer", REG_SZ, Sz("hello"), L"Data", L"v", 6, L"hello"},
        ReadStringCase{"one byte short", REG_SZ, Sz("hello"), L"Data", L"v", 5, L"<default>"},
        ReadStringCase{"zero buffer with data", REG_SZ, Sz("x"), L"Data", L"v", 0, L"<default>"},
        ReadStringCase{"zero buffer, no data", REG_SZ, "", L"Data", L"v", 0, L""},
        ReadStringCase{"empty text is not absent", REG_SZ, Sz(""), L"Data", L"v", 10, L""},
        ReadStringCase{"quotes, blanks and variables kept", REG_SZ, Sz(" \"C:\\Pro gram\\b.exe\" %WINDIR% "), L"Data",
                       L"v", 200, L" \"C:\\Pro gram\\b.exe\" %WINDIR% "},
        ReadStringCase{"expandable text not expanded", REG_EXPAND_SZ, Sz("%WINDIR%\\x"), L"Data", L"v", 200,
                       L"%WINDIR%\\x"},
        ReadStringCase{"number bytes as text", REG_DWORD, std::string("ABC\0", 4), L"Data", L"v", 200, L"ABC"},
        ReadStringCase{"binary less its last byte", REG_BINARY, "xyz", L"Data", L"v", 200, L"xy"},
        ReadStringCase{"embedded zero kept", REG_BINARY, std::string("a\0b!", 4), L"Data", L"v", 200,
                       std::wstring(L"a\0b", 3)},
        ReadStringCase{"missing value", REG_NONE, "", L"Data", L"v", 200, L"<default>"},
        ReadStringCase{"missing key", REG_NONE, "", L"Missing", L"v", 200, L"<default>"}),
    NamedByLabel());

// Windows refuses to open the path "\" (161, bad path name), which makes the one backslash the two
// reads drop visible: relative to an opened key, "\" is that key itself for them and an error for
// the others.
TEST_F(RegistryTest, OnlyTheReadsDropOneTrailingBackslash) {
    // The value is stored in the test's key itself; "\" must reach it there once one backslash is
    // dropped.
    SetRaw(kHKeyCurrentUser, Key().Path(), "v", REG_SZ, Sz("own"));
    SetRaw(kHKeyCurrentUser, Key().Path(), "n", REG_DWORD, "\x2A\x00\x00\x00");
    CreateRaw(kHKeyCurrentUser, Sub(L"Child"));
    UniqueRegKey opened;
    // The key is opened without a view flag, which is the same key here because HKCU\Software is
    // shared by both views.
    ASSERT_EQ(OpenRaw(kHKeyCurrentUser, Key().Path(), KEY_ALL_ACCESS, opened), ERROR_SUCCESS);
    const int32_t key = HandleValue(opened.Get());
    CRegistry registry;

    // "\" loses its one trailing backslash and becomes "", so the value is read from the opened
    // key itself.
    EXPECT_EQ(registry.ReadString(key, L"\\", L"v", L"d", 200), L"own");
    EXPECT_EQ(registry.ReadNumber(key, L"\\", L"n", -1), 42);
    // The two backslashes lose one and leave "\", which Windows refuses to open, so the default
    // comes back.
    EXPECT_EQ(registry.ReadString(key, L"\\\\", L"v", L"d", 200), L"d");  // only the last one goes
    EXPECT_EQ(registry.ReadNumber(key, L"\\\\", L"n", -1), -1);

    // (The writes are left out: Wine creates "\\" as the key itself once a view flag is given.)
    EXPECT_EQ(registry.DeleteRegValue(key, L"\\", L"v"), ERROR_BAD_PATHNAME);
    // EnumKey cannot open "\" and reports 0 sub-keys, while "" walks the opened key and finds
    // Child.
    EXPECT_EQ(registry.EnumKey(key, L"\\"), 0);
    EXPECT_EQ(registry.EnumKey(key, L""), 1);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Key().Path(), "v").bytes, Sz("own"));
}

TEST_F(RegistryTest, ReadStringRejectsANegativeBufferOnlyOnceTheKeyIsOpen) {
    SetRaw(kHKeyCurrentUser, Key().Path(), "v", REG_SZ, Sz("x"));
    CRegistry registry;
    // The handle value is taken before the failing call so the comparison below can show whether
    // the key was closed on the failure path.
    const intptr_t before = NextKeyHandle();
    try {
        registry.ReadString(kHKeyCurrentUser, Key().Path(), L"v", L"d", -1);
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), Failure::kInvalidArgument);
    }
    EXPECT_EQ(NextKeyHandle(), before) << "the key was left open";
    // A key that cannot be opened gives the default before the size is looked at.
    EXPECT_EQ(registry.ReadString(kHKeyCurrentUser, Sub(L"Missing"), L"v", L"d", -1), L"d");
}

// ---------------------------------------------------------------------------------------------
// ReadNumber

struct ReadNumberCase {
    // subKey works as it does for ReadString, and the value is always stored under the name "n".
    const char* label;
    DWORD type;  // REG_NONE: nothing stored
    std::string data;
    const wchar_t* subKey;
    int32_t expected;
};

void PrintTo(const ReadNumberCase& c, std::ostream* os) { *os << c.label; }

class ReadNumberTest : public RegistryTest, public ::testing::WithParamInterface<ReadNumberCase> {};

// The default -77 lies outside every stored number, so a fallback can never pass for a value that
// was read.
TEST_P(ReadNumberTest, ReadsUpToFourBytesOfAnyTypeOrFallsBackToTheDefault) {
    const ReadNumberCase& c = GetParam();
    CreateRaw(kHKeyCurrentUser, Sub(L"Data"));
    if (c.type != REG_NONE) {
        SetRaw(kHKeyCurrentUser, Sub(L"Data"), "n", c.type, c.data);
    }
    EXPECT_EQ(CRegistry().ReadNumber(kHKeyCurrentUser, Sub(c.subKey), L"n", -77), c.expected);
}

// Up to four bytes of any type are read little-endian and zero-extended. The text "5" is stored as
// '5' and a zero, two bytes, so it gives 53, the character code of '5'. Four bytes ending in 0x84
// set the sign bit and give a negative number. No bytes give 0, not the default. Five bytes, such
// as "1234" with its zero, give the default.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadNumberTest,
    ::testing::Values(ReadNumberCase{"number", REG_DWORD, std::string("\x07\x00\x00\x00", 4), L"Data", 7},
                      ReadNumberCase{"negative number", REG_DWORD, "\xFB\xFF\xFF\xFF", L"Data", -5},
                      ReadNumberCase{"trailing backslash dropped", REG_DWORD, std::string("\x07\x00\x00\x00", 4),
                                     L"Data\\", 7},
                      ReadNumberCase{"the digit 5 as text", REG_SZ, Sz("5"), L"Data", 53},
                      ReadNumberCase{"two bytes zero-extended", REG_BINARY, "\x34\x12", L"Data", 0x1234},
                      ReadNumberCase{"four bytes little-endian", REG_BINARY, "\x01\x02\x03\x84", L"Data",
                                     static_cast<int32_t>(0x84030201u)},
                      ReadNumberCase{"no data", REG_BINARY, "", L"Data", 0},
                      ReadNumberCase{"five bytes", REG_BINARY, "\x01\x02\x03\x04\x05", L"Data", -77},
                      ReadNumberCase{"text too long", REG_SZ, Sz("1234"), L"Data", -77},
                      ReadNumberCase{"missing value", REG_NONE, "", L"Data", -77},
                      ReadNumberCase{"missing key", REG_NONE, "", L"Missing", -77}),
    NamedByLabel());

// ---------------------------------------------------------------------------------------------
// WriteString and WriteNumber

TEST_F(RegistryTest, WriteStringCreatesEveryMissingLevelAndReadsBackUnchanged) {
    // Quotes, blanks and %TEMP% are included to show that WriteString stores the text as given,
    // without expanding or trimming anything.
    CRegistry registry;
    const std::wstring text = L" \"C:\\Programmi\\Bramble\\Bramble.exe\" /x %TEMP% ";
    // Only the test's key exists beforehand, so WriteString has to create A, B and C in turn.
    ASSERT_EQ(registry.WriteString(kHKeyCurrentUser, Sub(L"A\\B\\C"), L"Path", text), 0);

    const RawValue raw = GetRaw(kHKeyCurrentUser, Sub(L"A\\B\\C"), "Path");
    ASSERT_EQ(raw.status, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw.bytes, Sz(ToAnsi(text)));  // its bytes and one terminating zero
    EXPECT_EQ(registry.ReadString(kHKeyCurrentUser, Sub(L"A\\B\\C"), L"Path", L"d", 200), text);

    // The empty text is stored as a lone zero and reads back as empty, not as absent.
    ASSERT_EQ(registry.WriteString(kHKeyCurrentUser, Key().Path(), L"", L""), 0);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Key().Path(), "").bytes, std::string(1, '\0'));
    EXPECT_EQ(registry.ReadString(kHKeyCurrentUser, Key().Path(), L"", L"d", 10), L"");
}

// The raw value is six binary bytes, longer than a number, so a stale tail would show if
// WriteNumber did not replace the whole value.
TEST_F(RegistryTest, WritesReplaceAValueOfTheOtherType) {
    CRegistry registry;
    SetRaw(kHKeyCurrentUser, Key().Path(), "v", REG_BINARY, "\x01\x02\x03\x04\x05\x06");
    ASSERT_EQ(registry.WriteNumber(kHKeyCurrentUser, Key().Path(), L"v", -123456), 0);
    RawValue raw = GetRaw(kHKeyCurrentUser, Key().Path(), "v");
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_DWORD));
    // These four bytes are -123456 as a little-endian 32-bit number, stored under REG_DWORD.
    EXPECT_EQ(raw.bytes, std::string("\xC0\x1D\xFE\xFF", 4));
    EXPECT_EQ(registry.ReadNumber(kHKeyCurrentUser, Key().Path(), L"v", 0), -123456);

    ASSERT_EQ(registry.WriteString(kHKeyCurrentUser, Key().Path(), L"v", L"12"), 0);
    raw = GetRaw(kHKeyCurrentUser, Key().Path(), "v");
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(raw.bytes, Sz("12"));

    // WriteNumber also creates missing levels. 0x01020304 is stored low byte first, as 04 03 02
    // 01.
    ASSERT_EQ(registry.WriteNumber(kHKeyCurrentUser, Sub(L"New\\Level"), L"n", 0x01020304), 0);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"New\\Level"), "n").bytes, "\x04\x03\x02\x01");
}

// Write failures come back as Windows error codes rather than as thrown failures.
TEST_F(RegistryTest, WritesPassTheWindowsErrorOn) {
    CreateRaw(kHKeyCurrentUser, Sub(L"Locked"));
    LockedKey lock(kHKeyCurrentUser, Sub(L"Locked"));
    CRegistry registry;
    EXPECT_EQ(registry.WriteString(kHKeyCurrentUser, Sub(L"Locked"), L"v", L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry.WriteNumber(kHKeyCurrentUser, Sub(L"Locked"), L"v", 1), ERROR_ACCESS_DENIED);
    // A handle that is no key at all.
    EXPECT_EQ(registry.WriteString(0x1234, L"Sub", L"v", L"x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.WriteNumber(0x1234, L"Sub", L"v", 1), ERROR_INVALID_HANDLE);
    // The key is unlocked first because the raw read would otherwise be denied. The read then
    // shows that neither write stored anything.
    lock.Unlock();
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"Locked"), "v").status, ERROR_FILE_NOT_FOUND);
}

// ---------------------------------------------------------------------------------------------
// EnumKey and EnumKeyFromBase

TEST_F(RegistryTest, EnumKeyReportsEachSubKeyToEveryListenerInOrder) {
    // The keys are created out of name order. The expected list is built from RawSubKeys, so the
    // test depends on the registry's order, not on the creation order.
    for (const wchar_t* name : {L"Gamma", L"Alpha", L"Beta"}) {
        CreateRaw(kHKeyCurrentUser, Sub(name));
    }
    CreateRaw(kHKeyCurrentUser, Sub(L"Alpha\\Nested"));  // not a sub-key of the key walked

    CRegistry registry;
    std::vector<KeyEvent> events;
    registry.AddKeyFoundListener([&](const std::wstring& szKey) { events.push_back({L"first", szKey}); });
    registry.AddKeyFoundListener([&](const std::wstring& szKey) { events.push_back({L"second", szKey}); });

    // Only direct sub-keys are counted: Alpha\Nested is not, so the count is 3. Each key reaches
    // both listeners before the next key is read.
    EXPECT_EQ(registry.EnumKey(kHKeyCurrentUser, Key().Path()), 3);
    std::vector<KeyEvent> expected;
    for (const std::wstring& name : RawSubKeys(kHKeyCurrentUser, Key().Path())) {
        expected.push_back({L"first", name});
        expected.push_back({L"second", name});
    }
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(events, expected);
}

// A key that cannot be opened and a key with no sub-keys both report 0 and call no listener.
TEST_F(RegistryTest, EnumKeyOfAMissingOrEmptyKeyReportsNothing) {
    CRegistry registry;
    int events = 0;
    registry.AddKeyFoundListener([&](const std::wstring&) { ++events; });
    EXPECT_EQ(registry.EnumKey(kHKeyCurrentUser, Sub(L"Missing")), 0);
    EXPECT_EQ(registry.EnumKey(kHKeyCurrentUser, Key().Path()), 0);
    EXPECT_EQ(events, 0);
}

// With a handle as the root and "" as the path, EnumKey walks the caller's key without opening
// anything by name.
TEST_F(RegistryTest, EnumKeyWalksAKeyTheCallerOpened) {
    CreateRaw(kHKeyCurrentUser, Sub(L"One"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Two"));
    UniqueRegKey opened;
    ASSERT_EQ(OpenRaw(kHKeyCurrentUser, Key().Path(), KEY_READ, opened), ERROR_SUCCESS);
    CRegistry registry;
    std::vector<std::wstring> names;
    registry.AddKeyFoundListener([&](const std::wstring& szKey) { names.push_back(szKey); });
    EXPECT_EQ(registry.EnumKey(HandleValue(opened.Get()), L""), 2);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two"}));
}

// EnumKeyFromBase takes a path relative to HKCU\Software\VB and VBA Program Settings. app is the
// last part of the settings path, the name under that location.
TEST_F(RegistryTest, EnumKeyFromBaseListsTheSectionsOfTheSettingsLocation) {
    const OwnedKey settings(kHKeyCurrentUser,
                            L"Software\\VB and VBA Program Settings\\" + UniqueName(L"BrambleUpdTests"));
    const std::wstring app = settings.Path().substr(settings.Path().rfind(L'\\') + 1);
    CreateRaw(kHKeyCurrentUser, settings.Sub(L"Options\\Window"));
    CreateRaw(kHKeyCurrentUser, settings.Sub(L"Options\\Paths"));

    CRegistry registry;
    std::vector<std::wstring> names;
    registry.AddKeyFoundListener([&](const std::wstring& szKey) { names.push_back(szKey); });
    EXPECT_EQ(registry.EnumKeyFromBase(app + L"\\Options"), 2);
    EXPECT_EQ(names, RawSubKeys(kHKeyCurrentUser, settings.Sub(L"Options")));
    // app itself has one sub-key, Options, and the missing section reports none, so names ends
    // with 2 + 1 + 0 = 3 entries.
    EXPECT_EQ(registry.EnumKeyFromBase(app), 1);
    EXPECT_EQ(registry.EnumKeyFromBase(app + L"\\Missing"), 0);
    EXPECT_EQ(names.size(), 3u);
}

// Each listener throws on its second event. The exception leaves EnumKey and EnumValue as the same
// runtime_error. Each walk stops right there, and the handle check shows that both keys were
// closed.
TEST_F(RegistryTest, AFailingListenerEndsTheWalkAndTheKeyIsClosed) {
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        CreateRaw(kHKeyCurrentUser, Sub(name));
        SetRaw(kHKeyCurrentUser, Key().Path(), ToAnsi(name), REG_SZ, Sz("x"));
    }
    CRegistry registry;
    int keyEvents = 0;
    int valueEvents = 0;
    registry.AddKeyFoundListener([&](const std::wstring&) {
        if (++keyEvents == 2) {
            throw std::runtime_error("listener");
        }
    });
    registry.AddValueFoundListener([&](const std::wstring&, const std::wstring&, const std::wstring&) {
        if (++valueEvents == 2) {
            throw std::runtime_error("listener");
        }
    });
    const intptr_t before = NextKeyHandle();
    EXPECT_THROW(registry.EnumKey(kHKeyCurrentUser, Key().Path()), std::runtime_error);
    EXPECT_THROW(registry.EnumValue(kHKeyCurrentUser, Key().Path()), std::runtime_error);
    EXPECT_EQ(keyEvents, 2);
    EXPECT_EQ(valueEvents, 2);
    EXPECT_EQ(NextKeyHandle(), before) << "a key was left open";
}

TEST_F(RegistryTest, EveryOperationClosesWhatItOpened) {
    CreateRaw(kHKeyCurrentUser, Sub(L"Sub\\Deeper"));
    SetRaw(kHKeyCurrentUser, Sub(L"Sub"), "v", REG_SZ, Sz("x"));
    CRegistry registry;
    registry.AddKeyFoundListener([](const std::wstring&) {});
    registry.AddValueFoundListener([](const std::wstring&, const std::wstring&, const std::wstring&) {});

    // First the leak detector itself is checked: a key held open must change the value the next
    // open receives.
    const intptr_t before = NextKeyHandle();
    {
        // The detector itself: a key left open changes the handle the next open gets.
        UniqueRegKey leaked;
        ASSERT_EQ(OpenRaw(kHKeyCurrentUser, Key().Path(), KEY_READ, leaked), ERROR_SUCCESS);
        ASSERT_NE(NextKeyHandle(), before);
    }
    const int32_t hkcu = kHKeyCurrentUser;
    // Every operation runs against an existing key and against a missing one, so both the success
    // and the failure paths are checked for leaks.
    for (const std::wstring& path : {Sub(L"Sub"), Sub(L"Missing")}) {
        registry.ReadString(hkcu, path, L"v", L"d", 200);
        registry.ReadString(hkcu, path, L"none", L"d", 200);
        registry.ReadNumber(hkcu, path, L"v", 0);
        registry.EnumKey(hkcu, path);
        registry.EnumValue(hkcu, path);
        registry.DeleteRegValue(hkcu, path, L"none");
        EXPECT_EQ(NextKeyHandle(), before) << ToAnsi(path);
    }
    registry.WriteString(hkcu, Sub(L"Sub"), L"w", L"x");
    registry.WriteNumber(hkcu, Sub(L"Sub"), L"n", 1);
    registry.DeleteRegValue(hkcu, Sub(L"Sub"), L"w");
    // The second DeleteRegNodes call finds no tree left, which covers the failure path of the
    // delete.
    registry.DeleteRegNodes(hkcu, Sub(L"Sub"));
    registry.DeleteRegNodes(hkcu, Sub(L"Sub"));
    EXPECT_EQ(NextKeyHandle(), before);
}

// 32,767 sub-keys is the most the 16-bit count holds; one more fails only after every key was
// reported and the key closed. About half a second under Wine.
TEST_F(RegistryTest, EnumKeyOverflowsPast32767SubKeys) {
    {
        // Sub-keys are created under one open parent handle, so each of the 32767 creates does not
        // reopen the whole path.
        UniqueRegKey parent;
        ASSERT_EQ(OpenRaw(kHKeyCurrentUser, Key().Path(), KEY_ALL_ACCESS, parent), ERROR_SUCCESS);
        for (int i = 0; i < 32767; ++i) {
            UniqueRegKey child;
            // Names run from k100000 to k132766. They sort before "z-one-more", so the extra key
            // is reported last.
            const std::string name = "k" + std::to_string(100000 + i);
            ASSERT_EQ(
                RegCreateKeyExA(parent.Get(), name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, child.Put(), nullptr),
                ERROR_SUCCESS);
        }
    }
    CRegistry registry;
    int32_t events = 0;
    std::wstring last;
    registry.AddKeyFoundListener([&](const std::wstring& szKey) {
        ++events;
        last = szKey;
    });
    // The listener keeps the count and the last name, showing how far the walk got when it
    // overflows.
    EXPECT_EQ(registry.EnumKey(kHKeyCurrentUser, Key().Path()), 32767);
    EXPECT_EQ(events, 32767);

    CreateRaw(kHKeyCurrentUser, Sub(L"z-one-more"));
    events = 0;
    const intptr_t before = NextKeyHandle();
    try {
        registry.EnumKey(kHKeyCurrentUser, Key().Path());
        ADD_FAILURE() << "no overflow raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), Failure::kOverflow);
    }
    // The listener saw all 32768 keys, the last being z-one-more. The overflow was raised only
    // when the count was returned, after the walk had finished.
    EXPECT_EQ(events, 32768);
    EXPECT_EQ(last, L"z-one-more");
    EXPECT_EQ(NextKeyHandle(), before) << "the key was left open";
}

// ---------------------------------------------------------------------------------------------
// DeleteRegNodes and DeleteRegValue

TEST_F(RegistryTest, DeleteRegNodesRemovesAWholeTree) {
    // The tree has three levels below Tree and values both deep down and on Tree itself, so the
    // delete must empty keys that hold values as well as sub-keys.
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\A\\A1\\A11"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\A\\A2"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\B"));
    SetRaw(kHKeyCurrentUser, Sub(L"Tree\\A\\A1\\A11"), "v", REG_SZ, Sz("x"));
    SetRaw(kHKeyCurrentUser, Sub(L"Tree"), "", REG_SZ, Sz("x"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Leaf"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Sibling"));

    CRegistry registry;
    EXPECT_EQ(registry.DeleteRegNodes(kHKeyCurrentUser, Sub(L"Tree")), 0);
    EXPECT_FALSE(KeyExists(kHKeyCurrentUser, Sub(L"Tree")));
    EXPECT_EQ(registry.DeleteRegNodes(kHKeyCurrentUser, Sub(L"Leaf")), 0);
    EXPECT_FALSE(KeyExists(kHKeyCurrentUser, Sub(L"Leaf")));
    EXPECT_TRUE(KeyExists(kHKeyCurrentUser, Sub(L"Sibling")));
    // Deleting a tree that is already gone reports ERROR_FILE_NOT_FOUND, not 0.
    EXPECT_EQ(registry.DeleteRegNodes(kHKeyCurrentUser, Sub(L"Tree")), ERROR_FILE_NOT_FOUND);
}

// Each child has an Inner sub-key, so every child needs a recursive delete, and L's delete is
// stopped by the lock.
TEST_F(RegistryTest, DeleteRegNodesStopsAtTheFirstSubKeyItCannotRemove) {
    // Sub-keys enumerate in name order here: A goes, L cannot, and Z is never reached.
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\A\\Inner"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\L\\Inner"));
    CreateRaw(kHKeyCurrentUser, Sub(L"Tree\\Z\\Inner"));
    ASSERT_EQ(RawSubKeys(kHKeyCurrentUser, Sub(L"Tree")), (std::vector<std::wstring>{L"A", L"L", L"Z"}));
    LockedKey lock(kHKeyCurrentUser, Sub(L"Tree\\L"));

    // A key that still has sub-keys cannot be deleted: access denied.
    EXPECT_EQ(CRegistry().DeleteRegNodes(kHKeyCurrentUser, Sub(L"Tree")), ERROR_ACCESS_DENIED);
    // L is unlocked before the checks, because KeyExists on L\Inner would otherwise be denied. The
    // checks show that A went and that L and Z are untouched.
    lock.Unlock();
    EXPECT_EQ(RawSubKeys(kHKeyCurrentUser, Sub(L"Tree")), (std::vector<std::wstring>{L"L", L"Z"}));
    EXPECT_TRUE(KeyExists(kHKeyCurrentUser, Sub(L"Tree\\L\\Inner")));
    EXPECT_TRUE(KeyExists(kHKeyCurrentUser, Sub(L"Tree\\Z\\Inner")));
}

// The parent holds a value with the same name "gone", to show that only the named key is touched.
TEST_F(RegistryTest, DeleteRegValueRemovesOneValueOrPassesTheErrorOn) {
    SetRaw(kHKeyCurrentUser, Sub(L"Data"), "gone", REG_SZ, Sz("x"));
    SetRaw(kHKeyCurrentUser, Sub(L"Data"), "kept", REG_SZ, Sz("x"));
    SetRaw(kHKeyCurrentUser, Sub(L"Data"), "", REG_SZ, Sz("x"));
    SetRaw(kHKeyCurrentUser, Key().Path(), "gone", REG_SZ, Sz("parent"));
    CRegistry registry;

    EXPECT_EQ(registry.DeleteRegValue(kHKeyCurrentUser, Sub(L"Data"), L"gone"), 0);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"Data"), "gone").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"Data"), "kept").status, ERROR_SUCCESS);
    // The empty name deletes the key's default value.
    EXPECT_EQ(registry.DeleteRegValue(kHKeyCurrentUser, Sub(L"Data"), L""), 0);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"Data"), "").status, ERROR_FILE_NOT_FOUND);

    // A value already deleted and a missing key both report ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(registry.DeleteRegValue(kHKeyCurrentUser, Sub(L"Data"), L"gone"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.DeleteRegValue(kHKeyCurrentUser, Sub(L"Missing"), L"gone"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Key().Path(), "gone").bytes, Sz("parent"));

    SetRaw(kHKeyCurrentUser, Sub(L"Locked"), "v", REG_SZ, Sz("x"));
    LockedKey lock(kHKeyCurrentUser, Sub(L"Locked"));
    // The locked key refuses the delete with access denied, and after unlocking the value is still
    // there.
    EXPECT_EQ(registry.DeleteRegValue(kHKeyCurrentUser, Sub(L"Locked"), L"v"), ERROR_ACCESS_DENIED);
    lock.Unlock();
    EXPECT_EQ(GetRaw(kHKeyCurrentUser, Sub(L"Locked"), "v").status, ERROR_SUCCESS);
}

// ---------------------------------------------------------------------------------------------
// EnumValue

struct EnumValueCase {
    // kind is "Str" for REG_SZ and "Bin" for REG_BINARY. Other types get an empty text and an
    // empty kind.
    const char* label;
    DWORD type;
    std::string data;
    std::wstring text;
    std::wstring kind;
};

void PrintTo(const EnumValueCase& c, std::ostream* os) { *os << c.label; }

class EnumValueTest : public RegistryTest, public ::testing::WithParamInterface<EnumValueCase> {};

TEST_P(EnumValueTest, ReportsTheValueAsTextAndKind) {
    const EnumValueCase& c = GetParam();
    SetRaw(kHKeyCurrentUser, Key().Path(), "v", c.type, c.data);
    CRegistry registry;
    std::vector<ValueEvent> events;
    registry.AddValueFoundListener([&](const std::wstring& n, const std::wstring& t, const std::wstring& k) {
        events.push_back({n, t, k});
    });
    // EnumValue returns -1 whatever it found, so the events are the only record of what it
    // reported.
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Key().Path()), -1);
    EXPECT_EQ(events, (std::vector<ValueEvent>{{L"v", c.text, c.kind}}));
}

// Binary data is written as two upper-case hex digits per byte: 255 bytes give 510 digits. The
// text "254 characters" fills the data buffer with 255 bytes, its zero included.
INSTANTIATE_TEST_SUITE_P(
    Values, EnumValueTest,
    ::testing::Values(EnumValueCase{"text", REG_SZ, Sz("Hello, world"), L"Hello, world", L"Str"},
                      EnumValueCase{"254 characters fill the data buffer", REG_SZ, Sz(std::string(254, 'q')),
                                    std::wstring(254, L'q'), L"Str"},
                      EnumValueCase{"empty text", REG_SZ, Sz(""), L"", L"Str"},
                      EnumValueCase{"text without data", REG_SZ, "", L"", L"Str"},
                      EnumValueCase{"binary in upper-case hex", REG_BINARY, "\x01\xAB\xFF\x10", L"01ABFF10", L"Bin"},
                      EnumValueCase{"binary below 16", REG_BINARY, std::string("\x00\x0F", 2), L"000F", L"Bin"},
                      EnumValueCase{"binary without data", REG_BINARY, "", L"", L"Bin"},
                      EnumValueCase{"255 binary bytes", REG_BINARY, std::string(255, '\x5A'),
                                    [] {
                                        std::wstring hex;
                                        for (int i = 0; i < 255; ++i)
                                            hex += L"5A";
                                        return hex;
                                    }(),
                                    L"Bin"},
                      EnumValueCase{"number", REG_DWORD, "\x07\x00\x00\x00", L"", L""},
                      EnumValueCase{"expandable text", REG_EXPAND_SZ, Sz("%WINDIR%"), L"", L""}),
    NamedByLabel());

// The values mix three types and the default value, whose name is empty, so the order and the
// formatting of every kind are checked together.
TEST_F(RegistryTest, EnumValueReportsEveryValueInIndexOrder) {
    SetRaw(kHKeyCurrentUser, Key().Path(), "a text", REG_SZ, Sz("C:\\Bramble"));
    SetRaw(kHKeyCurrentUser, Key().Path(), "b binary", REG_BINARY, std::string("\x00\x0F", 2));
    SetRaw(kHKeyCurrentUser, Key().Path(), "c number", REG_DWORD, "\x01\x00\x00\x00");
    SetRaw(kHKeyCurrentUser, Key().Path(), "", REG_SZ, Sz("default"));

    // The registry's own index order is the reference.
    std::vector<std::wstring> order;
    {
        UniqueRegKey key;
        ASSERT_EQ(OpenRaw(kHKeyCurrentUser, Key().Path(), KEY_READ, key), ERROR_SUCCESS);
        char name[300];
        // chars is reset before each call because RegEnumValueA overwrites it with the length of
        // the name it found.
        for (DWORD index = 0, chars = sizeof name;
             RegEnumValueA(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++index, chars = sizeof name) {
            order.push_back(FromAnsi(std::string_view(name, chars)));
        }
    }
    ASSERT_EQ(order.size(), 4u);

    CRegistry registry;
    std::vector<ValueEvent> events;
    registry.AddValueFoundListener([&](const std::wstring& n, const std::wstring& t, const std::wstring& k) {
        events.push_back({n, t, k});
    });
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Key().Path()), -1);
    std::vector<ValueEvent> expected;
    // expected follows the registry's order, and each name is matched to the text and kind its
    // type should give.
    for (const std::wstring& name : order) {
        if (name == L"a text")
            expected.push_back({name, L"C:\\Bramble", L"Str"});
        if (name == L"b binary")
            expected.push_back({name, L"000F", L"Bin"});
        if (name == L"c number")
            expected.push_back({name, L"", L""});
        if (name.empty())
            expected.push_back({name, L"default", L"Str"});
    }
    EXPECT_EQ(events, expected);
}

// reported is how many of a, the second value and c the listener should see before the walk stops.
struct EnumValueStopCase {
    const char* label;
    std::string secondName;
    std::string secondData;
    size_t reported;
};

void PrintTo(const EnumValueStopCase& c, std::ostream* os) { *os << c.label; }

class EnumValueStopTest : public RegistryTest, public ::testing::WithParamInterface<EnumValueStopCase> {};

// A second value whose data exceeds 255 bytes, or whose name exceeds 259 characters, is not
// reported. Neither is anything after it, and the return value stays -1.
TEST_P(EnumValueStopTest, StopsAtTheFirstValueThatDoesNotFit) {
    const EnumValueStopCase& c = GetParam();
    // Names chosen so that index order is a, b..., c.
    SetRaw(kHKeyCurrentUser, Key().Path(), "a", REG_BINARY, "\x01");
    SetRaw(kHKeyCurrentUser, Key().Path(), c.secondName, REG_BINARY, c.secondData);
    SetRaw(kHKeyCurrentUser, Key().Path(), "c", REG_BINARY, "\x03");
    CRegistry registry;
    std::vector<std::wstring> names;
    registry.AddValueFoundListener(
        [&](const std::wstring& n, const std::wstring&, const std::wstring&) { names.push_back(n); });
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Key().Path()), -1);
    std::vector<std::wstring> expected{L"a", FromAnsi(c.secondName), L"c"};
    // Cutting expected down to reported turns the full order a, b..., c into the prefix that
    // should have been reported.
    expected.resize(c.reported);
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EnumValueStopTest,
    ::testing::Values(EnumValueStopCase{"255 data bytes fit", "b", std::string(255, 'x'), 3},
                      EnumValueStopCase{"256 data bytes do not", "b", std::string(256, 'x'), 1},
                      EnumValueStopCase{"a name of 259 characters fits", "b" + std::string(258, 'n'), "\x02", 3},
                      EnumValueStopCase{"a name of 260 characters does not", "b" + std::string(259, 'n'), "\x02", 1}),
    NamedByLabel());

// A missing key and a key without values both report nothing and return -1, the same value as a
// successful walk.
TEST_F(RegistryTest, EnumValueOfAMissingKeyReportsNothing) {
    CRegistry registry;
    int events = 0;
    registry.AddValueFoundListener([&](const std::wstring&, const std::wstring&, const std::wstring&) { ++events; });
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Sub(L"Missing")), -1);
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Key().Path()), -1);  // a key without values
    EXPECT_EQ(events, 0);
}

// With no listeners added, enumeration still runs and counts: one sub-key and the usual -1.
TEST_F(RegistryTest, EventsWithoutListenersGoNowhere) {
    CreateRaw(kHKeyCurrentUser, Sub(L"One"));
    SetRaw(kHKeyCurrentUser, Key().Path(), "v", REG_SZ, Sz("x"));
    CRegistry registry;
    EXPECT_EQ(registry.EnumKey(kHKeyCurrentUser, Key().Path()), 1);
    EXPECT_EQ(registry.EnumValue(kHKeyCurrentUser, Key().Path()), -1);
}

// ---------------------------------------------------------------------------------------------
// HKEY_LOCAL_MACHINE: the 32-bit view and the App Paths registration

const std::wstring kAppPaths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Works like RegistryTest but under HKLM\SOFTWARE. The shared parent is removed in the 32-bit
// view, and only once it is empty.
class MachineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { key_.emplace(kHKeyLocalMachine, L"SOFTWARE\\BrambleUpdTests\\" + UniqueName(L"key")); }
    void TearDown() override {
        key_.reset();
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\BrambleUpdTests", kView32, 0);
    }
    std::optional<OwnedKey> key_;
};

// The release is 32-bit and sees the 32-bit view on 64-bit Windows; the 64-bit build must see the
// same keys, which a plain 64-bit open finds under Wow6432Node.
TEST_F(MachineRegistryTest, WorksInThe32BitView) {
    const std::wstring path = key_->Sub(L"Settings");
    // tail is the path below SOFTWARE, so the same key can be looked for under Wow6432Node.
    const std::wstring tail = path.substr(std::wstring(L"SOFTWARE\\").size());
    CRegistry registry;
    ASSERT_EQ(registry.WriteString(kHKeyLocalMachine, path, L"Folder", L"C:\\Bramble\\"), 0);
    ASSERT_EQ(registry.WriteNumber(kHKeyLocalMachine, path, L"Count", 3), 0);

    // This raw read uses view 0 and finds the value under Wow6432Node, so CRegistry wrote it in
    // the 32-bit view.
    EXPECT_EQ(GetRaw(kHKeyLocalMachine, L"SOFTWARE\\Wow6432Node\\" + tail, "Folder", 0).bytes, Sz("C:\\Bramble\\"));
    // In the 64-bit view the same path holds no such value.
    EXPECT_EQ(GetRaw(kHKeyLocalMachine, path, "Folder", KEY_WOW64_64KEY).status, ERROR_FILE_NOT_FOUND);

    // The child's single byte 0x10 should be reported as the text "10" of kind "Bin".
    SetRaw(kHKeyLocalMachine, path + L"\\Child", "v", REG_BINARY, "\x10");
    EXPECT_EQ(registry.ReadString(kHKeyLocalMachine, path, L"Folder", L"d", 200), L"C:\\Bramble\\");
    EXPECT_EQ(registry.ReadNumber(kHKeyLocalMachine, path, L"Count", 0), 3);
    EXPECT_EQ(registry.EnumKey(kHKeyLocalMachine, path), 1);
    std::vector<ValueEvent> events;
    registry.AddValueFoundListener([&](const std::wstring& n, const std::wstring& t, const std::wstring& k) {
        events.push_back({n, t, k});
    });
    EXPECT_EQ(registry.EnumValue(kHKeyLocalMachine, path + L"\\Child"), -1);
    EXPECT_EQ(events, (std::vector<ValueEvent>{{L"v", L"10", L"Bin"}}));

    EXPECT_EQ(registry.DeleteRegValue(kHKeyLocalMachine, path, L"Count"), 0);
    // The value and then the whole tree disappear from under Wow6432Node, so deletes also act in
    // the 32-bit view.
    EXPECT_EQ(GetRaw(kHKeyLocalMachine, L"SOFTWARE\\Wow6432Node\\" + tail, "Count", 0).status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.DeleteRegNodes(kHKeyLocalMachine, path), 0);
    UniqueRegKey gone;
    EXPECT_EQ(OpenRaw(kHKeyLocalMachine, L"SOFTWARE\\Wow6432Node\\" + tail, KEY_READ, gone), ERROR_FILE_NOT_FOUND);
}

struct AppPathCase {
    const char* label;
    // A non-negative length must be at least 33, the 21-character prefix plus the 12-character
    // "\Bramble.exe", or the padding count in the test wraps around.
    int length;  // of the stored path; -1: key without a default value; -2: no key
    bool whole;  // read back whole, else ""
};

void PrintTo(const AppPathCase& c, std::ostream* os) { *os << c.label; }

class AppPathTest : public ::testing::TestWithParam<AppPathCase> {
protected:
    // Each test registers a fresh executable name, so the App Paths keys of different tests never
    // collide.
    void SetUp() override { exe_ = UniqueName(L"BrambleUpdTest") + L".exe"; }
    // The key has no sub-keys, so a plain delete in the 32-bit view removes it.
    void TearDown() override { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ToAnsi(kAppPaths + exe_).c_str(), kView32, 0); }
    std::wstring exe_;
};

// The installation is found through the default value of its App Paths key, read with 200 bytes.
TEST_P(AppPathTest, ReadsThePathWholeOrNotAtAll) {
    const AppPathCase& c = GetParam();
    std::string path;
    if (c.length >= 0) {
        path = "C:\\Programmi\\Bramble\\";
        // The padding is length - 21 - 12 'p' characters. For 38 that is 5, giving a path of
        // exactly 38 characters.
        path += std::string(static_cast<size_t>(c.length) - path.size() - 12, 'p');
        path += "\\Bramble.exe";
        ASSERT_EQ(path.size(), static_cast<size_t>(c.length));
        SetRaw(kHKeyLocalMachine, kAppPaths + exe_, "", REG_SZ, Sz(path));
    } else if (c.length == -1) {
        // The key gets a Path value but no default value, so the read of "" must fall back.
        SetRaw(kHKeyLocalMachine, kAppPaths + exe_, "Path", REG_SZ, Sz("C:\\Programmi\\Bramble"));
    }
    // The default is "", so an absent registration and a path too long for 200 bytes both read as
    // "".
    EXPECT_EQ(CRegistry().ReadString(kHKeyLocalMachine, kAppPaths + exe_, L"", L"", 200),
              c.whole ? FromAnsi(path) : L"");
}

// 199 characters plus the zero fit the 200 bytes. 200 characters need 201 bytes and read as "".
INSTANTIATE_TEST_SUITE_P(Cases, AppPathTest,
                         ::testing::Values(AppPathCase{"199 characters", 199, true},
                                           AppPathCase{"a usual path", 38, true},
                                           AppPathCase{"200 characters", 200, false},
                                           AppPathCase{"no default value", -1, false},
                                           AppPathCase{"no key", -2, false}),
                         NamedByLabel());

}  // namespace
