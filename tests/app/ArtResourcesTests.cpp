// What Windows itself sees in the built BrambleUpd.exe: the application icon, the hand cursor,
// the two GIF pictures and the application manifest. The executable is loaded as a data file,
// the way Explorer and the loader read it, not run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "resources/ResourceIds.h"
#include "support/AnsiText.h"
#include "tests/common/TestSupport.h"

namespace {

std::string BuiltExecutablePath() { return ToAnsi(OnDriveZ(BRAMBLEUPD_EXE_PATH)); }

class BuiltExecutable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryExA(BuiltExecutablePath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
            module_ = nullptr;
        }
    }
    void SetUp() override {
        ASSERT_NE(module_, nullptr) << "cannot load " << BuiltExecutablePath() << " as data, error " << GetLastError();
    }

    // The bytes of one resource, empty when it is missing.
    static std::vector<uint8_t> Bytes(LPCSTR name, LPCSTR type) {
        HRSRC info = FindResourceA(module_, name, type);
        if (info == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module_, info);
        const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
        DWORD size = SizeofResource(module_, info);
        if (data == nullptr) {
            return {};
        }
        return std::vector<uint8_t>(data, data + size);
    }

    static HMODULE module_;
};
HMODULE BuiltExecutable::module_ = nullptr;

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
    return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}

// Width and height of a loaded icon or cursor, from its bitmaps.
struct IconShape {
    bool isIcon;
    DWORD hotX, hotY;
    LONG width, height;
};

IconShape ShapeOf(HICON icon) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    IconShape shape{info.fIcon != FALSE, info.xHotspot, info.yHotspot, 0, 0};
    if (info.hbmColor != nullptr) {
        GetObjectA(info.hbmColor, sizeof bm, &bm);
        shape.width = bm.bmWidth;
        shape.height = bm.bmHeight;
    } else if (info.hbmMask != nullptr) {
        // A monochrome image keeps its AND and XOR halves in one double-height mask.
        GetObjectA(info.hbmMask, sizeof bm, &bm);
        shape.width = bm.bmWidth;
        shape.height = bm.bmHeight / 2;
    }
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
        DeleteObject(info.hbmMask);
    }
    return shape;
}

struct IconImage {
    int id;
    int size;
};
constexpr IconImage kIconImages[] = {{IDI_APP_32, 32}, {IDI_APP_16, 16}};

TEST_F(BuiltExecutable, IconGroupOneListsBothSixteenColourImages) {
    std::vector<uint8_t> group = Bytes(MAKEINTRESOURCEA(IDI_APP), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_EQ(group.size(), 6u + 2 * 14) << "a directory of exactly two images";
    EXPECT_EQ(Word(group, 2), 1) << "icon directory type";
    ASSERT_EQ(Word(group, 4), 2) << "image count";
    for (size_t i = 0; i < 2; ++i) {
        const size_t e = 6 + 14 * i;
        const IconImage& want = kIconImages[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(group[e], want.size) << "width";
        EXPECT_EQ(group[e + 1], want.size) << "height";
        EXPECT_EQ(group[e + 2], 16) << "colour count";
        EXPECT_EQ(Word(group, e + 4), 1) << "planes";
        EXPECT_EQ(Word(group, e + 6), 4) << "bits per pixel";
        EXPECT_EQ(Word(group, e + 12), want.id) << "image id";

        std::vector<uint8_t> image = Bytes(MAKEINTRESOURCEA(want.id), MAKEINTRESOURCEA(3));  // RT_ICON
        ASSERT_FALSE(image.empty()) << "RT_ICON " << want.id << " is missing";
        EXPECT_EQ(Dword(group, e + 8), image.size()) << "byte count in the directory";
        // The image itself: a DIB with twice the height (colour bits, then the AND mask).
        EXPECT_EQ(Dword(image, 0), sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(static_cast<int32_t>(Dword(image, 4)), want.size);
        EXPECT_EQ(static_cast<int32_t>(Dword(image, 8)), 2 * want.size);
        EXPECT_EQ(Word(image, 14), 4) << "bits per pixel of the image";
    }
    // Windows picks each image from the group by the size asked for.
    for (const IconImage& want : kIconImages) {
        EXPECT_EQ(LookupIconIdFromDirectoryEx(group.data(), TRUE, want.size, want.size, LR_DEFAULTCOLOR), want.id);
    }
}

TEST_F(BuiltExecutable, IconLoadsAtBothSizes) {
    for (const IconImage& want : kIconImages) {
        SCOPED_TRACE("size " + std::to_string(want.size));
        // Through the group, as the window class and Image3 load it...
        HICON icon =
            static_cast<HICON>(LoadImageA(module_, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, want.size, want.size, 0));
        ASSERT_NE(icon, nullptr) << GetLastError();
        IconShape shape = ShapeOf(icon);
        DestroyIcon(icon);
        EXPECT_TRUE(shape.isIcon);
        EXPECT_EQ(shape.width, want.size);
        EXPECT_EQ(shape.height, want.size);

        // ...and each image on its own, at its own size.
        std::vector<uint8_t> image = Bytes(MAKEINTRESOURCEA(want.id), MAKEINTRESOURCEA(3));
        ASSERT_FALSE(image.empty());
        HICON single = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000, 0, 0,
                                                LR_DEFAULTCOLOR);
        ASSERT_NE(single, nullptr) << GetLastError();
        shape = ShapeOf(single);
        DestroyIcon(single);
        EXPECT_EQ(shape.width, want.size);
        EXPECT_EQ(shape.height, want.size);
    }
}

TEST_F(BuiltExecutable, HandCursorPointsWithItsFingertip) {
    HCURSOR cursor = static_cast<HCURSOR>(
        LoadImageA(module_, MAKEINTRESOURCEA(IDC_HAND_POINTER), IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_NE(cursor, nullptr) << GetLastError();
    IconShape shape = ShapeOf(cursor);
    DestroyCursor(cursor);
    EXPECT_FALSE(shape.isIcon);
    EXPECT_EQ(shape.hotX, 12u);
    EXPECT_EQ(shape.hotY, 1u);
    EXPECT_EQ(shape.width, 32);
    EXPECT_EQ(shape.height, 32);

    // Sixteen colours: the image the group points to is a 4-bit DIB after its hot spot.
    std::vector<uint8_t> group = Bytes(MAKEINTRESOURCEA(IDC_HAND_POINTER), MAKEINTRESOURCEA(12));
    ASSERT_FALSE(group.empty()) << "RT_GROUP_CURSOR is missing";
    int id = LookupIconIdFromDirectoryEx(group.data(), FALSE, 32, 32, LR_DEFAULTCOLOR);
    std::vector<uint8_t> image = Bytes(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(1));  // RT_CURSOR
    ASSERT_GE(image.size(), 4 + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(Word(image, 0), 12) << "hot spot x in the image";
    EXPECT_EQ(Word(image, 2), 1) << "hot spot y in the image";
    EXPECT_EQ(Word(image, 4 + 14), 4) << "bits per pixel";
}

// What a GIF says about itself, read block by block to the trailer.
struct GifFacts {
    std::string signature;
    int width = 0, height = 0;
    int paletteEntries = 0;  // global colour table
    int frames = 0;
    bool localPalette = false;
    bool transparent = false;  // graphic control extension of the first frame
    int transparentIndex = -1;
    int frameWidth = 0, frameHeight = 0;
    bool reachedTrailer = false;
    bool trailerIsLastByte = false;
};

GifFacts ReadGif(const std::vector<uint8_t>& b) {
    GifFacts gif;
    if (b.size() < 13) {
        return gif;
    }
    gif.signature.assign(b.begin(), b.begin() + 6);
    gif.width = Word(b, 6);
    gif.height = Word(b, 8);
    size_t at = 13;
    if (b[10] & 0x80) {
        gif.paletteEntries = 1 << ((b[10] & 7) + 1);
        at += 3 * gif.paletteEntries;
    }
    auto skipSubBlocks = [&] {
        while (at < b.size() && b[at] != 0) {
            at += 1 + b[at];
        }
        ++at;
    };
    while (at < b.size()) {
        uint8_t block = b[at];
        if (block == 0x3B) {
            gif.reachedTrailer = true;
            gif.trailerIsLastByte = at + 1 == b.size();
            break;
        }
        if (block == 0x21 && at + 1 < b.size()) {
            if (b[at + 1] == 0xF9 && gif.frames == 0 && at + 6 < b.size()) {
                gif.transparent = (b[at + 3] & 1) != 0;
                gif.transparentIndex = b[at + 6];
            }
            at += 2;
            skipSubBlocks();
        } else if (block == 0x2C && at + 10 <= b.size()) {
            ++gif.frames;
            gif.frameWidth = Word(b, at + 5);
            gif.frameHeight = Word(b, at + 7);
            uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) {
                gif.localPalette = true;
                at += 3 * (1 << ((flags & 7) + 1));
            }
            ++at;  // LZW minimum code size
            skipSubBlocks();
        } else {
            break;  // not a GIF block: the file is damaged
        }
    }
    return gif;
}

struct GifPicture {
    int id;
    const char* what;
    int width, height, paletteEntries;
};
constexpr GifPicture kGifs[] = {
    {IDR_LOGO_GIF, "logo", 100, 82, 128},
    {IDR_BANNER_GIF, "banner", 199, 20, 256},
};

TEST_F(BuiltExecutable, GifsAreSingleFramesWithTheirPaletteAndATransparentColour) {
    for (const GifPicture& want : kGifs) {
        SCOPED_TRACE(want.what);
        GifFacts gif = ReadGif(Bytes(MAKEINTRESOURCEA(want.id), kGifResourceType));
        EXPECT_EQ(gif.signature, "GIF89a");
        EXPECT_EQ(gif.width, want.width);
        EXPECT_EQ(gif.height, want.height);
        EXPECT_EQ(gif.paletteEntries, want.paletteEntries);
        EXPECT_EQ(gif.frames, 1);
        EXPECT_EQ(gif.frameWidth, want.width);
        EXPECT_EQ(gif.frameHeight, want.height);
        EXPECT_FALSE(gif.localPalette) << "the frame must use the global palette";
        EXPECT_TRUE(gif.transparent);
        EXPECT_GE(gif.transparentIndex, 0);
        EXPECT_LT(gif.transparentIndex, want.paletteEntries);
        EXPECT_TRUE(gif.reachedTrailer && gif.trailerIsLastByte) << "damaged or truncated file";
    }
}

// The window shows the GIFs through OLE pictures: they must load there as transparent bitmaps.
TEST_F(BuiltExecutable, GifsLoadAsTransparentOlePictures) {
    for (const GifPicture& want : kGifs) {
        SCOPED_TRACE(want.what);
        std::vector<uint8_t> bytes = Bytes(MAKEINTRESOURCEA(want.id), kGifResourceType);
        ASSERT_FALSE(bytes.empty());
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        ASSERT_NE(memory, nullptr);
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
        IStream* stream = nullptr;
        ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);
        IPicture* picture = nullptr;
        HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                                        reinterpret_cast<void**>(&picture));
        stream->Release();
        ASSERT_EQ(loaded, S_OK);

        SHORT type = PICTYPE_UNINITIALIZED;
        picture->get_Type(&type);
        DWORD attributes = 0;
        picture->get_Attributes(&attributes);
        OLE_HANDLE handle = 0;
        picture->get_Handle(&handle);
        BITMAP bm{};
        GetObjectA(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(handle)), sizeof bm, &bm);
        picture->Release();

        EXPECT_EQ(type, PICTYPE_BITMAP);
        EXPECT_NE(attributes & PICTURE_TRANSPARENT, 0u);
        EXPECT_EQ(bm.bmWidth, want.width);
        EXPECT_EQ(bm.bmHeight, want.height);
    }
}

BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR name, LONG_PTR counted) {
    auto* names = reinterpret_cast<std::vector<uintptr_t>*>(counted);
    names->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 0);
    return TRUE;
}
BOOL CALLBACK CountLanguage(HMODULE, LPCSTR, LPCSTR, WORD, LONG_PTR counted) {
    ++*reinterpret_cast<int*>(counted);
    return TRUE;
}

TEST_F(BuiltExecutable, HasExactlyOneManifest) {
    // A second manifest (such as a toolchain's default one) would make which one applies a
    // matter of chance.
    std::vector<uintptr_t> names;
    EnumResourceNamesA(module_, MAKEINTRESOURCEA(24), CountName, reinterpret_cast<LONG_PTR>(&names));
    ASSERT_EQ(names, std::vector<uintptr_t>{1}) << "RT_MANIFEST resources";
    int languages = 0;
    EnumResourceLanguagesA(module_, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), CountLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, 1);
}

// The manifest as the loader reads it: an activation context built from the executable.
class ManifestContext : public BuiltExecutable {
protected:
    void SetUp() override {
        BuiltExecutable::SetUp();
        ACTCTXA request{};
        request.cbSize = sizeof request;
        // From the file, as the loader does when it starts the program.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpResourceName = MAKEINTRESOURCEA(1);
        std::string path = BuiltExecutablePath();
        request.lpSource = path.c_str();
        context_ = CreateActCtxA(&request);
        ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "the manifest does not parse, error " << GetLastError();
    }
    void TearDown() override {
        if (context_ != INVALID_HANDLE_VALUE) {
            ReleaseActCtx(context_);
        }
    }
    // A windowsSettings value; QueryActCtxSettingsW has no ANSI form.
    std::wstring Setting(const wchar_t* settingsNamespace, const wchar_t* name) {
        using Query = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
        auto query = reinterpret_cast<Query>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
        if (query == nullptr) {
            ADD_FAILURE() << "QueryActCtxSettingsW is missing";
            return L"";
        }
        wchar_t value[64] = {};
        SIZE_T written = 0;
        if (!query(0, context_, settingsNamespace, name, value, 64, &written)) {
            return L"(none)";
        }
        return value;
    }
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(ManifestContext, RequiresAdministrator) {
    // Without it Windows would let the package "write" into Program Files through the
    // VirtualStore redirection and report an upgrade that never happened.
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T written = 0;
    ASSERT_TRUE(
        QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written))
        << GetLastError();
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_REQUIRE_ADMIN);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(ManifestContext, DeclaresPerMonitorDpiAwareness) {
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/PM");
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2,PerMonitor");
}

TEST_F(ManifestContext, SupportsWindows7To11) {
    // Windows 10 added a 64-bit field to each element (so they start at offset 8, 32 bytes
    // apart); older systems use 20-byte elements from offset 4. The size reported tells which.
    SIZE_T needed = 0;
    QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    ASSERT_GT(needed, sizeof(DWORD));
    std::vector<uint8_t> info(needed);
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, info.data(),
                             info.size(), &needed))
        << GetLastError();
    DWORD count = 0;
    std::memcpy(&count, info.data(), sizeof count);
    ASSERT_EQ(count, 4u);
    size_t first = 8, stride = 32;
    if (info.size() == 4 + 20 * count) {
        first = 4;
        stride = 20;
    }
    ASSERT_EQ(info.size(), first + stride * count) << "unknown layout";
    std::vector<std::string> found;
    for (DWORD i = 0; i < count; ++i) {
        GUID id;
        std::memcpy(&id, info.data() + first + i * stride, sizeof id);
        char text[40];
        std::snprintf(text, sizeof text, "%08lx-%04x-%04x", static_cast<unsigned long>(id.Data1), id.Data2, id.Data3);
        found.push_back(text);
    }
    const std::vector<std::string> windows7To11 = {
        "35138b9a-5d96-4fbd",  // Windows 7
        "4a2f28e3-53b9-4441",  // Windows 8
        "1f676c76-80e1-4239",  // Windows 8.1
        "8e0f7a12-bfb3-4fe8",  // Windows 10 and 11
    };
    EXPECT_EQ(found, windows7To11);
}

TEST_F(ManifestContext, BindsCommonControlsSix) {
    // Version 6 gives the button and the message boxes the visual styles of the system.
    // The detail record is followed by the context's paths: ask for its size first.
    SIZE_T needed = 0;
    QueryActCtxW(0, context_, nullptr, ActivationContextDetailedInformation, nullptr, 0, &needed);
    std::vector<uint8_t> detailBytes(std::max<SIZE_T>(needed, sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION)));
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, ActivationContextDetailedInformation, detailBytes.data(),
                             detailBytes.size(), &needed))
        << GetLastError();
    DWORD assemblies =
        reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detailBytes.data())->ulAssemblyCount;
    std::vector<std::wstring> identities;
    for (DWORD index = 1; index <= assemblies; ++index) {
        needed = 0;
        QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0, &needed);
        std::vector<uint8_t> buffer(needed + sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION));
        if (!QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                          buffer.size(), &needed)) {
            continue;
        }
        const auto* assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
        if (assembly->lpAssemblyEncodedAssemblyIdentity != nullptr) {
            identities.emplace_back(assembly->lpAssemblyEncodedAssemblyIdentity);
        }
    }
    // Publisher policy binds the 6.0.0.0 asked for to the system's own 6.x build.
    bool bound = false;
    for (const std::wstring& identity : identities) {
        bound = bound || (identity.find(L"Microsoft.Windows.Common-Controls,") == 0 &&
                          identity.find(L"version=\"6.") != std::wstring::npos);
    }
    EXPECT_TRUE(bound) << "assemblies bound: " << ::testing::PrintToString(identities);
}

}  // namespace
