// The shipped 32-bit BrambleUpd.exe, which cannot run on this machine, and its 64-bit twin, read as
// files: what kind of executable each is, which DLLs the loader will bring in for it, and the
// resources it carries (the payload package, the icon, the version block and the manifest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/ResourceIds.h"
#include "support/AnsiText.h"
#include "tests/common/PackageManifest.h"
#include "tests/common/PeImage.h"
#include "tests/common/TestSupport.h"

namespace {

// One built executable: `label` names the test instance and keys the image cache; `machine` and
// `magic` are the values expected in the file header and the optional header.
struct Build {
    const char* label;
    const char* executable;  // path on the build machine
    const char* payloadFolder;
    uint16_t machine;
    uint16_t magic;
    size_t programLimit;  // most bytes of the file beside its payload; 0: not held to a size
};

// What ships is downloaded by every PC it upgrades: the program around the payload stays small.
constexpr size_t kReleaseProgramLimit = 300 * 1024;

// Only Release32 is held to a program size; the 0 of Twin64 makes the size test skip.
const Build kBuilds[] = {
    {"Release32", BRAMBLEUPD_RELEASE_EXE, BRAMBLEUPD_RELEASE_PAYLOAD_DIR, 0x014c /* Intel 80386 */, 0x10b /* PE32 */,
     kReleaseProgramLimit},
    {"Twin64", BRAMBLEUPD_EXE, BRAMBLEUPD_PAYLOAD_DIR, 0x8664 /* x86-64 */, 0x20b /* PE32+ */, 0},
};

// DLLs that Windows 7 to 11 all list under KnownDLLs: the loader takes them from the system
// folder only, whatever lies beside the executable or in the current folder. Anything else must
// be loaded explicitly from the system folder, never imported.
const char* const kAlwaysTrustedDlls[] = {"advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll",  "gdi32.dll",
                                          "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",    "msvcrt.dll",
                                          "normaliz.dll", "nsi.dll",     "ole32.dll",    "oleaut32.dll", "psapi.dll",
                                          "rpcrt4.dll",   "sechost.dll", "setupapi.dll", "shell32.dll",  "shlwapi.dll",
                                          "user32.dll",   "wldap32.dll", "ws2_32.dll"};

constexpr uint16_t kItalian = 1040;
constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kRtIcon = 3, kRtString = 6, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;

// Lowers ASCII letters only, independent of the C locale.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Reads a little-endian 16-bit value; b.at throws std::out_of_range on short data, so a truncated
// resource fails the test instead of reading past its end.
uint16_t Word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | (static_cast<uint8_t>(b.at(at + 1)) << 8));
}
// Low word first, as the file stores it.
uint32_t Dword(const std::string& b, size_t at) { return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16); }

class BuiltImage : public testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        // Each executable is parsed once per test process: a static map keyed by label shares the
        // image across every test of that instance.
        static std::map<std::string, std::shared_ptr<PeImage>> loaded;
        // operator[] inserts an empty pointer on first use; it is filled below.
        std::shared_ptr<PeImage>& image = loaded[GetParam().label];
        if (!image) {
            try {
                image = std::make_shared<PeImage>(PeImage::FromFile(OnDriveZ(GetParam().executable)));
            } catch (const std::exception& error) {
                // FAIL in SetUp stops the test body from running; the map entry stays empty, so
                // the next test of the same label tries the load again.
                FAIL() << GetParam().executable << ": " << error.what();
            }
        }
        image_ = image.get();
    }
    const PeImage& Image() const { return *image_; }

    // The only language a resource is stored in; a failure when there is none or more than one.
    std::string OnlyResource(const ResourceKey& type, const ResourceKey& name, uint16_t wantedLanguage) {
        const std::vector<uint16_t> languages = Image().ResourceLanguages(type, name);
        // A non-fatal check, so the resource is still read in the wanted language; when it is
        // absent the result is an empty string.
        EXPECT_EQ(languages, std::vector<uint16_t>{wantedLanguage});
        return Image().Resource(type, name, wantedLanguage).value_or("");
    }

private:
    const PeImage* image_ = nullptr;
};

TEST_P(BuiltImage, IsAWindowsGuiProgramOfItsWordSizeWithoutATimeStamp) {
    EXPECT_EQ(Image().Machine(), GetParam().machine);
    EXPECT_EQ(Image().Magic(), GetParam().magic);
    EXPECT_EQ(Image().Subsystem(), 2) << "IMAGE_SUBSYSTEM_WINDOWS_GUI";
    EXPECT_NE(Image().Characteristics() & 0x0002, 0) << "IMAGE_FILE_EXECUTABLE_IMAGE";
    EXPECT_EQ(Image().Characteristics() & 0x2000, 0) << "a DLL, not a program";
    // A time stamp would make every build of the same sources differ.
    EXPECT_EQ(Image().TimeDateStamp(), 0u);
    // An entry whose first field is zero means the image has no debug directory.
    EXPECT_EQ(Image().Directory(6).first, 0u) << "a debug directory (time stamp, build path)";
}

TEST_P(BuiltImage, ImportsOnlyDllsThatWindowsAlwaysTakesFromItsSystemFolder) {
    const std::vector<std::string> imported = Image().ImportedDlls();
    std::vector<std::string> lower;
    for (const std::string& dll : imported) {
        // Lowercased so the comparison ignores the case in which a name is stored in the import
        // table.
        lower.push_back(Lower(dll));
    }
    // The list is read for real: the C runtime and kernel32 are always there.
    EXPECT_NE(std::find(lower.begin(), lower.end(), "kernel32.dll"), lower.end()) << testing::PrintToString(imported);
    EXPECT_NE(std::find(lower.begin(), lower.end(), "msvcrt.dll"), lower.end()) << testing::PrintToString(imported);
    // Every imported DLL, not only the two checked above, must appear in the list.
    for (const std::string& dll : lower) {
        EXPECT_NE(std::find(std::begin(kAlwaysTrustedDlls), std::end(kAlwaysTrustedDlls), dll),
                  std::end(kAlwaysTrustedDlls))
            << dll << " is imported but is not one of Windows' KnownDLLs: a DLL of that name beside the "
            << "package or in the current folder would be loaded";
    }
    // Delay-loaded DLLs go through the same search as the imported ones.
    EXPECT_EQ(Image().DelayLoadedDlls(), std::vector<std::string>{});
}

TEST_P(BuiltImage, CarriesEveryPayloadEntryInItalianAsItsFileAndManifestLine) {
    const std::vector<PayloadEntry> manifest = ReadManifest(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST));
    ASSERT_EQ(manifest.size(), 15u);
    const std::wstring folder = OnDriveZ(GetParam().payloadFolder) + L"\\";
    std::vector<uint16_t> numbers;
    for (const PayloadEntry& entry : manifest) {
        // Resource ids are 16 bits wide, so the entry number is narrowed to match.
        const auto number = static_cast<uint16_t>(entry.number);
        SCOPED_TRACE("entry " + std::to_string(number));
        numbers.push_back(number);
        const std::string file = ReadFileBytes(folder + entry.name);
        ASSERT_FALSE(file.empty()) << ToAnsi(folder + entry.name);
        const std::string content = OnlyResource(L"CUSTOM", number, kItalian);
        EXPECT_EQ(content.size(), file.size());
        EXPECT_TRUE(content == file) << "content differs from " << ToAnsi(entry.name);
        // The string with the same number holds the entry's manifest line; "(no block)" appears in
        // the failure message when the string block is missing.
        EXPECT_EQ(StringTableEntry(Image(), number, kItalian).value_or(L"(no block)"), entry.Text());
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint16_t> stored;
    for (const ResourceKey& name : Image().ResourceNames(L"Custom")) {
        // An empty text name means the resource is named by a numeric id.
        EXPECT_TRUE(name.name.empty()) << "a CUSTOM resource with a text name";
        stored.push_back(name.id);
    }
    // The stored names come back in ascending id order, as the resource directory keeps them,
    // hence the sort before the comparison.
    EXPECT_EQ(stored, numbers) << "CUSTOM resources beside the package's";
    // Strings 96-111 and 112-127 are blocks 7 and 8, and the package's strings are the only ones.
    for (uint16_t block : {uint16_t{7}, uint16_t{8}}) {
        // A string id falls in block id / 16 + 1; for example, 105 / 16 = 6, so string 105 lies in
        // block 7.
        EXPECT_EQ(Image().ResourceLanguages(kRtString, block), std::vector<uint16_t>{kItalian}) << "block " << block;
    }
    EXPECT_EQ(Image().ResourceNames(kRtString).size(), 2u);
}

TEST_P(BuiltImage, ProgramBesideItsPayloadStaysWithinItsSize) {
    if (GetParam().programLimit == 0) {
        GTEST_SKIP() << "only the release is held to a size";
    }
    size_t payload = 0;
    for (const PayloadEntry& entry : ReadManifest(OnDriveZ(BRAMBLEUPD_PAYLOAD_MANIFEST))) {
        const std::optional<std::string> content =
            Image().Resource(L"CUSTOM", static_cast<uint16_t>(entry.number), kItalian);
        ASSERT_TRUE(content.has_value()) << "entry " << entry.number;
        payload += content->size();
    }
    ASSERT_GT(payload, 0u);
    // Guards the subtraction below against going below zero.
    ASSERT_GT(Image().FileSize(), payload);
    EXPECT_LE(Image().FileSize() - payload, GetParam().programLimit)
        << "file " << Image().FileSize() << " bytes, payload " << payload << " bytes";
}

TEST_P(BuiltImage, PackageVersionIsTheEightBytesOf212) {
    // The literal's length is given as 8 so its trailing zeros count: a value without them fails.
    EXPECT_EQ(Image().Resource(L"CUSTOM", 105, kItalian).value_or(""), std::string("\x32\x2E\x31\x2E\x32\0\0\0", 8));
    EXPECT_EQ(StringTableEntry(Image(), 105, kItalian).value_or(L""), L"app,PackVer.dat");
}

TEST_P(BuiltImage, IconGroupOneHoldsThe32And16PixelImages) {
    const std::vector<uint16_t> languages = Image().ResourceLanguages(kRtGroupIcon, IDI_APP);
    ASSERT_EQ(languages.size(), 1u);
    const std::string group = Image().Resource(kRtGroupIcon, IDI_APP, languages[0]).value_or("");
    // A group icon is a 6-byte header (reserved, type, count) followed by one 14-byte entry per
    // image: 6 + 2 * 14 = 34 bytes.
    ASSERT_EQ(group.size(), 6u + 2 * 14) << "a directory of exactly two images";
    EXPECT_EQ(Word(group, 2), 1) << "icon directory type";
    ASSERT_EQ(Word(group, 4), 2) << "image count";
    const struct {
        uint16_t id;
        int size;
    } images[] = {{IDI_APP_32, 32}, {IDI_APP_16, 16}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(images[i].id));
        // Entry offsets are 6 and 20; inside an entry, the byte count sits at +8 and the image id
        // at +12.
        const size_t e = 6 + 14 * i;
        EXPECT_EQ(static_cast<uint8_t>(group[e]), images[i].size) << "width";
        EXPECT_EQ(static_cast<uint8_t>(group[e + 1]), images[i].size) << "height";
        EXPECT_EQ(static_cast<uint8_t>(group[e + 2]), 16) << "colour count";
        EXPECT_EQ(Word(group, e + 12), images[i].id);
        const std::string image = OnlyResource(kRtIcon, images[i].id, languages[0]);
        // The image starts with a 40-byte BITMAPINFOHEADER: width at offset 4, height at 8, bits
        // per pixel at 14.
        ASSERT_GE(image.size(), 40u);
        EXPECT_EQ(Dword(group, e + 8), image.size()) << "byte count in the directory";
        EXPECT_EQ(static_cast<int32_t>(Dword(image, 4)), images[i].size);
        // The stored height covers both the colour bitmap and the mask, so it is twice the width;
        // for example, 64 for the 32-pixel image.
        EXPECT_EQ(static_cast<int32_t>(Dword(image, 8)), 2 * images[i].size) << "colour bits and mask";
        EXPECT_EQ(Word(image, 14), 4) << "bits per pixel";
    }
    // Two images in all, so the group lists every icon the file holds.
    EXPECT_EQ(Image().ResourceNames(kRtIcon).size(), 2u);
}

// One node of a version block: key, value bytes and children.
struct VersionNode {
    std::wstring key;
    std::string value;
    std::vector<VersionNode> children;
    // Returns the first child whose key matches, or nullptr when there is none.
    const VersionNode* Child(const std::wstring& name) const {
        for (const VersionNode& child : children) {
            if (child.key == name) {
                return &child;
            }
        }
        return nullptr;
    }
};

// A node is wLength, wValueLength and wType (1 for text), then a NUL-terminated UTF-16 key padded
// to 4 bytes, the value padded to 4, and the children up to wLength.
VersionNode ReadVersionNode(const std::string& b, size_t start) {
    VersionNode node;
    const size_t length = Word(b, start);
    const size_t valueLength = Word(b, start + 2);
    const bool text = Word(b, start + 4) == 1;
    // Rejects a node whose stated length cannot hold its own header or runs past the block.
    if (length < 6 || start + length > b.size()) {
        throw std::runtime_error("version node at " + std::to_string(start) + " overruns the block");
    }
    size_t at = start + 6;
    for (uint16_t c; (c = Word(b, at)) != 0; at += 2) {
        node.key += static_cast<wchar_t>(c);
    }
    // Steps over the terminator and rounds up to 4: for "VS_VERSION_INFO", 15 characters end at
    // 36, and 36 + 2 rounds up to 40.
    at = (at + 2 + 3) & ~size_t{3};
    // A text value's length counts UTF-16 characters; a binary value's length counts bytes.
    const size_t valueBytes = text ? 2 * valueLength : valueLength;
    // The value is clipped to the node's end, so a wrong valueLength cannot reach into the next
    // node.
    node.value = b.substr(at, std::min(valueBytes, start + length - std::min(at, start + length)));
    at = (at + valueBytes + 3) & ~size_t{3};
    // Reads children while at least a 6-byte header still fits inside the node.
    while (at + 6 <= start + length) {
        node.children.push_back(ReadVersionNode(b, at));
        // The next child starts at this child's length, rounded up to 4.
        at = (at + Word(b, at) + 3) & ~size_t{3};
    }
    return node;
}

std::wstring TextValue(const VersionNode* node) {
    if (node == nullptr) {
        return L"(missing)";
    }
    std::wstring text;
    // Stops at the first NUL character or at the end of the value, whichever comes first.
    for (size_t at = 0; at + 1 < node->value.size() && Word(node->value, at) != 0; at += 2) {
        text += static_cast<wchar_t>(Word(node->value, at));
    }
    return text;
}

TEST_P(BuiltImage, VersionBlockSays1000075InEnglishUnicode) {
    const std::string block = OnlyResource(kRtVersion, 1, kEnglishUs);
    ASSERT_FALSE(block.empty());
    const VersionNode root = ReadVersionNode(block, 0);
    EXPECT_EQ(root.key, L"VS_VERSION_INFO");
    // VS_FIXEDFILEINFO is 52 bytes; each version is a high dword (major, minor) followed by a low
    // dword.
    ASSERT_EQ(root.value.size(), 52u) << "VS_FIXEDFILEINFO";
    EXPECT_EQ(Dword(root.value, 0), 0xFEEF04BDu) << "signature";
    EXPECT_EQ(Dword(root.value, 8), 0x00010000u) << "file version 1.0";
    // 0x4B is 75.
    EXPECT_EQ(Dword(root.value, 12), 0x0000004Bu) << "file version .0.75";
    EXPECT_EQ(Dword(root.value, 16), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(Dword(root.value, 20), 0x0000004Bu) << "product version .0.75";

    const VersionNode* strings = root.Child(L"StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u) << "one string table";
    const VersionNode& table = strings->children[0];
    // The table key is the language in four hex digits followed by the code page in four.
    EXPECT_EQ(table.key, L"040904b0") << "English (United States), Unicode";
    EXPECT_EQ(TextValue(table.Child(L"FileVersion")), L"1.00.0075");
    EXPECT_EQ(TextValue(table.Child(L"ProductVersion")), L"1.00.0075");
    EXPECT_EQ(TextValue(table.Child(L"InternalName")), L"BrambleUpd");

    const VersionNode* variables = root.Child(L"VarFileInfo");
    ASSERT_NE(variables, nullptr);
    const VersionNode* translation = variables->Child(L"Translation");
    ASSERT_NE(translation, nullptr);
    // Translation holds one language word followed by one code-page word.
    ASSERT_EQ(translation->value.size(), 4u);
    EXPECT_EQ(Word(translation->value, 0), kEnglishUs);
    EXPECT_EQ(Word(translation->value, 2), 1200) << "code page: Unicode";
}

TEST_P(BuiltImage, ManifestAsksForAdministratorDpiAwarenessAndWindows7To11) {
    ASSERT_EQ(Image().ResourceNames(kRtManifest).size(), 1u) << "exactly one application manifest";
    const std::vector<uint16_t> languages = Image().ResourceLanguages(kRtManifest, 1);
    ASSERT_EQ(languages.size(), 1u);
    // The manifest is read as raw text.
    const std::string manifest = Image().Resource(kRtManifest, 1, languages[0]).value_or("");
    const char* const required[] = {
        R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/PM</dpiAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2,PerMonitor</dpiAwareness>)",
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",  // Windows 7
        R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",  // Windows 8
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",  // Windows 8.1
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // Windows 10 and 11
    };
    for (const char* text : required) {
        // Plain substring search, so each element must appear with exactly these attributes, order
        // and spacing.
        EXPECT_NE(manifest.find(text), std::string::npos) << "missing: " << text;
    }
}

// One test instance per entry of kBuilds, for the 32-bit release and the 64-bit twin.
INSTANTIATE_TEST_SUITE_P(BrambleUpd, BuiltImage, testing::ValuesIn(kBuilds), NamedByLabel());

}  // namespace
