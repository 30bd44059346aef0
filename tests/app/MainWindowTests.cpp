// The main window as Windows shows it: the real window, created by the load event and shown on the
// test display, queried through Win32 and read back pixel by pixel from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "app/FMain.h"
#include "app/MainWindowLook.h"
#include "resources/ResourceIds.h"
#include "support/AnsiText.h"
#include "support/Handles.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace MainWindowDesign;

// Lets the window handle what is waiting until `done` holds or the tick count reaches `deadline`;
// the last answer of `done`. Each round ends with the queue found empty, which is when Wine puts
// what the thread's windows have painted on the screen.
bool PumpUntil(const std::function<bool()>& done, ULONGLONG deadline) {
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(10);
    }
}
bool PumpUntil(const std::function<bool()>& done) { return PumpUntil(done, GetTickCount64() + kPatienceMs); }

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
Rgb ToRgb(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

// A part of the screen as the X server shows it, read with BitBlt from the screen DC; or a part of
// a window as the window has painted it, read from its own DC, which holds the pixels whether or
// not the screen shows them yet. Colours only: the fourth byte of each pixel is left out.
class Shot {
public:
    explicit Shot(const RECT& onScreen) : Shot(nullptr, onScreen) {}
    // `area` in client pixels of `window`, its controls included.
    Shot(HWND window, const RECT& area)
        : width_(area.right - area.left),
          height_(area.bottom - area.top),
          pixels_(static_cast<size_t>(width_) * height_) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC source = window != nullptr ? GetDCEx(window, nullptr, DCX_CACHE) : GetDC(nullptr);
        HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC memory = CreateCompatibleDC(source);
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, width_, height_, source, area.left, area.top, SRCCOPY | CAPTUREBLT);
        GdiFlush();
        std::transform(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + pixels_.size(),
                       pixels_.begin(), [](uint32_t p) { return p & 0xFFFFFFu; });
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(section);
        ReleaseDC(window, source);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const {
        const uint32_t p = pixels_.at(static_cast<size_t>(y) * width_ + x);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    bool operator==(const Shot&) const = default;
    // Where this shot first differs from `other`, for assertion messages.
    std::string FirstDifference(const Shot& other) const {
        for (int y = 0; y < std::min(height_, other.height_); ++y) {
            for (int x = 0; x < std::min(width_, other.width_); ++x) {
                if (At(x, y) != other.At(x, y)) {
                    const Rgb a = At(x, y), b = other.At(x, y);
                    return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.r) + " " +
                           std::to_string(a.g) + " " + std::to_string(a.b) + " instead of " + std::to_string(b.r) +
                           " " + std::to_string(b.g) + " " + std::to_string(b.b);
                }
            }
        }
        return "same pixels";
    }

    // A 32-bit BMP file anyone can open.
    void SaveBmp(const std::string& path) const {
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width_;
        header.biHeight = height_;  // bottom-up, the form every viewer reads
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        const DWORD imageBytes = static_cast<DWORD>(pixels_.size() * 4);
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + imageBytes;
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&header, sizeof header, 1, out);
        // Opaque: some viewers read the fourth byte of a 32-bit BMP as alpha, which GDI leaves at 0.
        std::vector<uint32_t> row(static_cast<size_t>(width_));
        for (int y = height_ - 1; y >= 0; --y) {
            for (int x = 0; x < width_; ++x) {
                row[static_cast<size_t>(x)] = pixels_[static_cast<size_t>(y) * width_ + x] | 0xFF000000u;
            }
            std::fwrite(row.data(), 4, row.size(), out);
        }
        std::fclose(out);
    }

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

// True when nothing of `window` or of its controls waits to be painted, and the screen shows over
// its client area what it has painted.
bool ShowsItsPainting(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) {
        return false;
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetUpdateRect(child, nullptr, FALSE)) {
            return false;
        }
    }
    RECT client{};
    GetClientRect(window, &client);
    RECT onScreen = client;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
    return Shot(onScreen) == Shot(window, client);
}

// Notes the mouse messages the thread takes from its queue. By the time one is handed out, the
// window under its point has had its WM_SETCURSOR for it.
class MouseMessages {
public:
    MouseMessages() : hook_(SetWindowsHookExA(WH_MOUSE, Note, nullptr, GetCurrentThreadId())) { taken_ = false; }
    ~MouseMessages() { UnhookWindowsHookEx(hook_); }
    MouseMessages(const MouseMessages&) = delete;
    MouseMessages& operator=(const MouseMessages&) = delete;

    bool Hooked() const { return hook_ != nullptr; }
    // Puts the mouse on `p` (screen pixels) and lets the window handle what is waiting until it has
    // taken a mouse message for that point, one that came after the move; false when that has not
    // happened by `deadline`.
    bool MoveTo(POINT p, ULONGLONG deadline) {
        taken_ = false;
        SetCursorPos(p.x, p.y);
        return PumpUntil([&] { return taken_ && last_.x == p.x && last_.y == p.y; }, deadline);
    }

private:
    static LRESULT CALLBACK Note(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            last_ = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt;
            taken_ = true;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline POINT last_{};
    static inline bool taken_ = false;
    HHOOK hook_;
};

std::string Text(HWND hwnd) {
    char buffer[256] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// The window after its load event in interactive mode, shown and in front, as ShowAndWait shows
// it (without its blocking loop).
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form_.Load(L"");
        ASSERT_TRUE(form_.IsOpen());
        ShowWindow(form_.Hwnd(), SW_SHOWNORMAL);
        UpdateWindow(form_.Hwnd());
        SetForegroundWindow(form_.Hwnd());
        // What the tests read from the screen is there once the screen shows what the window painted.
        PumpUntil([&] { return ShowsItsPainting(Hwnd()); });
        ASSERT_EQ(form_.Look().Dpi(), 96) << "the test display runs at 96 DPI, where the design holds to the pixel";
    }

    HWND Hwnd() const { return form_.Hwnd(); }
    HWND Control(WORD id) const { return GetDlgItem(form_.Hwnd(), id); }

    RECT ClientOnScreen() const {
        RECT client{};
        GetClientRect(Hwnd(), &client);
        MapWindowPoints(Hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
        return client;
    }
    // A control's box in client pixels.
    PixelBox BoxOf(WORD id) const {
        RECT r{};
        GetWindowRect(Control(id), &r);
        MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    POINT ScreenPointIn(const PixelBox& box) const {
        POINT p{box.left + box.width / 2, box.top + box.height / 2};
        ClientToScreen(Hwnd(), &p);
        return p;
    }
    Shot ClientShot() const { return Shot(ClientOnScreen()); }

    FMain form_;
};

// The backdrop as it must be at client column `x`, from the design the window and its art share
// (resources/WindowArt.h): the colour of the stripe whose units hold the column's centre, or the
// background colour right of the last stripe.
Rgb BackdropNear(int x) {
    const double unit = (x + 0.5) * kScaleUnits / kClient.width;
    for (int i = 1; i <= kStripes; ++i) {
        if (StripeFirstUnit(i) <= unit && unit < StripeEndUnit(i)) {
            return {StripeLevel(i), StripeLevel(i), kStripeBlue};
        }
    }
    return ToRgb(kBackground);
}

// --- the window and its controls -----------------------------------------------------------------

TEST_F(MainWindow, FixedSingleBorderWindowWithItsTitleIconAndClientSize) {
    EXPECT_EQ(Text(Hwnd()), "Tidewell by Tessaly");
    RECT client{};
    GetClientRect(Hwnd(), &client);
    EXPECT_EQ(client.right, 362);
    EXPECT_EQ(client.bottom, 245);

    const auto style = static_cast<DWORD>(GetWindowLongPtrA(Hwnd(), GWL_STYLE));
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_THICKFRAME, 0u) << "not resizable";

    // The application icon, group 1, in both sizes.
    for (const auto& [index, size] : {std::pair{GCLP_HICON, 32}, std::pair{GCLP_HICONSM, 16}}) {
        auto icon = reinterpret_cast<HICON>(GetClassLongPtrA(Hwnd(), index));
        ASSERT_NE(icon, nullptr) << index;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectA(info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, size);
        DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr) {
            DeleteObject(info.hbmColor);
        }
    }
}

TEST_F(MainWindow, ControlsSitAtTheirDesignedPlacesWithTheirCaptions) {
    struct Expected {
        WORD id;
        PixelBox box;
        const char* windowClass;
        const char* caption;
    };
    const Expected controls[] = {
        {kIdImage1, kImage1, "Static", ""},
        {kIdImage2, kImage2, "Static", ""},
        {kIdTitleLabel, kTitleLabel, "Static", "Aggiornamento Bramble"},
        // Two blanks after "vers.", one before the parenthesis, three before the "a", four after.
        {kIdVersionLabel, kVersionLabel, "Static", "da vers.  2.0.106 (o superiore)   a    2.1.1"},
        {kIdImage3, kImage3, "Static", ""},
        {kIdUpdateButton, kUpdateButton, "Button", "Aggiorna"},
    };
    for (const Expected& want : controls) {
        SCOPED_TRACE(want.id);
        ASSERT_NE(Control(want.id), nullptr);
        EXPECT_EQ(BoxOf(want.id), want.box);
        char windowClass[64] = {};
        GetClassNameA(Control(want.id), windowClass, sizeof windowClass);
        EXPECT_STRCASEEQ(windowClass, want.windowClass);
        EXPECT_EQ(Text(Control(want.id)), want.caption);
        EXPECT_TRUE(IsWindowVisible(Control(want.id)));
    }
    EXPECT_EQ(Control(kIdUpdateButton), form_.UpdateButton());

    // No two controls overlap.
    for (size_t a = 0; a < std::size(controls); ++a) {
        for (size_t b = a + 1; b < std::size(controls); ++b) {
            const PixelBox p = BoxOf(controls[a].id), q = BoxOf(controls[b].id);
            const RECT ra{p.left, p.top, p.left + p.width, p.top + p.height};
            const RECT rb{q.left, q.top, q.left + q.width, q.top + q.height};
            RECT both{};
            EXPECT_FALSE(IntersectRect(&both, &ra, &rb)) << controls[a].id << " and " << controls[b].id;
        }
    }
}

TEST_F(MainWindow, OnlyTheUpdateButtonTakesTheFocus) {
    EXPECT_EQ(GetFocus(), form_.UpdateButton());
    // Tab and shift-tab both come back to the button.
    EXPECT_EQ(GetNextDlgTabItem(Hwnd(), form_.UpdateButton(), FALSE), form_.UpdateButton());
    EXPECT_EQ(GetNextDlgTabItem(Hwnd(), form_.UpdateButton(), TRUE), form_.UpdateButton());
    for (WORD id : {kIdImage1, kIdImage2, kIdTitleLabel, kIdVersionLabel, kIdImage3}) {
        EXPECT_EQ(GetWindowLongPtrA(Control(id), GWL_STYLE) & WS_TABSTOP, 0) << id;
    }
}

TEST_F(MainWindow, IsCentredOnTheScreenInTwipsDroppingTheHalfTwip) {
    RECT outer{};
    GetWindowRect(Hwnd(), &outer);
    // At 15 twips per pixel.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN) * 15, screenHeight = GetSystemMetrics(SM_CYSCREEN) * 15;
    const int width = (outer.right - outer.left) * 15, height = (outer.bottom - outer.top) * 15;
    EXPECT_EQ(outer.left, (screenWidth - width) / 2 / 15);
    EXPECT_EQ(outer.top, (screenHeight - height) / 2 / 15);
}

TEST(MainWindowCentring, DropsTheHalfTwipAndClampsNothing) {
    struct Case {
        int screen, window, dpi, expected;
    };
    const Case cases[] = {
        {1024, 368, 96, 328},                         // even difference: exactly half
        {1024, 369, 96, 327},                         // odd: 655 px = 9825 twips, halved to 4912 (327.47 px)
        {768, 276, 96, 246},  {300, 369, 96, -34},    // screen smaller than the window: negative, toward zero
        {369, 369, 96, 0},    {1536, 552, 144, 492},  // 10 twips per pixel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredPosition(c.screen, c.window, c.dpi), c.expected)
            << c.screen << " " << c.window << " at " << c.dpi;
    }
}

TEST(MainWindowLayout, ScalesWithTheDisplayDensity) {
    EXPECT_EQ(ScaleBox(kImage1, 96), kImage1);
    EXPECT_EQ(ScaleBox(kUpdateButton, 96), kUpdateButton);
    EXPECT_EQ(ScaleBox(kImage1, 144), (PixelBox{3, 3, 150, 123}));
    EXPECT_EQ(ScaleBox(kClient, 192), (PixelBox{0, 0, 724, 490}));
    EXPECT_EQ(ScaleBox(kVersionLabel, 120), (PixelBox{5, 165, 444, 21}));
}

// --- what the screen shows -------------------------------------------------------------------

TEST_F(MainWindow, BackdropRunsFromWhiteToLightBlueWithTheRightEdgeUnpainted) {
    const Shot shot = ClientShot();
    ASSERT_EQ(shot.Width(), 362);
    // Rows without any control over them: the top one and the bottom one.
    for (int y : {0, 1, 240, 244}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(shot.At(0, y), (Rgb{255, 255, 255})) << "stripe 1 is white";
        for (int x = 358; x <= 360; ++x) {
            EXPECT_EQ(shot.At(x, y), (Rgb{128, 128, 255})) << "stripes 254 and 255, column " << x;
        }
        EXPECT_EQ(shot.At(361, y), (Rgb{192, 192, 255})) << "the last two units are not painted";
        int previous = 256;
        for (int x = 0; x <= 360; ++x) {
            const Rgb c = shot.At(x, y);
            ASSERT_EQ(c.r, c.g) << x;
            ASSERT_EQ(c.b, 255) << x;
            ASSERT_LE(c.r, previous) << "the levels only fall from left to right, column " << x;
            ASSERT_NEAR(c.r, BackdropNear(x).r, 1) << x;
            previous = c.r;
        }
    }
    // The stripes span the full height: a column reads the same above and below the controls.
    for (int x : {3, 120, 181, 300, 359}) {
        EXPECT_EQ(shot.At(x, 0), shot.At(x, 244)) << x;
    }
}

TEST_F(MainWindow, BackdropComesBackAfterTheWindowIsCoveredAndUncovered) {
    const Shot before = ClientShot();
    RECT outer{};
    GetWindowRect(Hwnd(), &outer);
    // Shown without taking the activation, so that the button keeps its focus rectangle.
    HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP | SS_BLACKRECT, outer.left,
                                 outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(cover, nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    PumpUntil([&] { return ShowsItsPainting(cover); });
    const Shot covered = ClientShot();
    DestroyWindow(cover);
    PumpUntil([&] { return ShowsItsPainting(Hwnd()); });
    EXPECT_NE(covered.At(0, 240), (Rgb{255, 255, 255})) << "the cover did hide the window";
    const Shot uncovered = ClientShot();
    EXPECT_TRUE(uncovered == before) << "uncovered: " << uncovered.FirstDifference(before);

    // Everything repainted from scratch, background erase included.
    RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntil([&] { return ShowsItsPainting(Hwnd()); });
    const Shot repainted = ClientShot();
    EXPECT_TRUE(repainted == before) << "repainted: " << repainted.FirstDifference(before);
}

TEST_F(MainWindow, PicturesAndLabelsShowTheBackdropThroughTheirTransparentParts) {
    const Shot shot = ClientShot();
    // Any column reads the same at the bottom row, where nothing covers the backdrop.
    auto backdrop = [&](int x) { return shot.At(x, 244); };

    // The logo's corners are its transparent colour, which is the window's background colour:
    // drawn opaque they would read (192, 192, 255).
    for (POINT p : {POINT{2, 2}, POINT{101, 2}, POINT{2, 83}, POINT{101, 83}}) {
        EXPECT_EQ(shot.At(p.x, p.y), backdrop(p.x)) << p.x << "," << p.y;
    }
    EXPECT_NE(backdrop(2), (Rgb{192, 192, 255}));
    EXPECT_EQ(shot.At(2 + 50, 2 + 41), (Rgb{252, 206, 84})) << "the logo's own colour at its middle";
    EXPECT_EQ(shot.At(108, 36), backdrop(108)) << "the banner's transparent corner";

    // Labels: transparent, in their colours, their text centred.
    struct Label {
        WORD id;
        Rgb colour;
    };
    for (const Label& label : {Label{kIdTitleLabel, {0, 0, 255}}, Label{kIdVersionLabel, {255, 0, 0}}}) {
        SCOPED_TRACE(label.id);
        const PixelBox box = BoxOf(label.id);
        EXPECT_EQ(shot.At(box.left, box.top), backdrop(box.left));
        int inkLeft = box.left + box.width, inkRight = -1, pure = 0;
        for (int y = box.top; y < box.top + box.height; ++y) {
            for (int x = box.left; x < box.left + box.width; ++x) {
                const Rgb c = shot.At(x, y);
                if (c != backdrop(x)) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
                pure += c == label.colour ? 1 : 0;
            }
        }
        ASSERT_GE(inkRight, inkLeft) << "no text drawn";
        EXPECT_GT(pure, 20) << "pixels in the label's own colour";
        EXPECT_LE(std::abs((inkLeft - box.left) - (box.left + box.width - 1 - inkRight)), 3)
            << "text from " << inkLeft << " to " << inkRight;
    }

    // The icon is drawn; the button's face is flat light grey.
    int iconPixels = 0;
    for (int y = kImage3.top; y < kImage3.top + kImage3.height; ++y) {
        for (int x = kImage3.left; x < kImage3.left + kImage3.width; ++x) {
            iconPixels += shot.At(x, y) != backdrop(x) ? 1 : 0;
        }
    }
    EXPECT_GT(iconPixels, 200);
    for (POINT p : {POINT{140, 202}, POINT{234, 224}, POINT{140, 224}}) {
        EXPECT_EQ(shot.At(p.x, p.y), (Rgb{224, 224, 224})) << p.x << "," << p.y;
    }
}

TEST_F(MainWindow, ScreenshotForPeopleToLookAt) {
    RECT outer{};
    GetWindowRect(Hwnd(), &outer);
    const Shot shot(outer);
    const std::string folder = ToAnsi(OnDriveZ(BRAMBLE_ARTIFACTS_DIR));
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\main-window.bmp";
    shot.SaveBmp(path);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    std::printf("Screenshot of the main window: %s\n", BRAMBLE_ARTIFACTS_DIR "/main-window.bmp");
}

// --- the mouse -------------------------------------------------------------------------------

TEST_F(MainWindow, PointingHandOverThePicturesHourglassEverywhereWhileBusy) {
    const HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDC_HAND_POINTER));
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR hourglass = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(hand, nullptr);

    struct Spot {
        PixelBox over;
        HCURSOR idle;
    };
    const Spot spots[] = {{kImage1, hand},
                          {kImage2, hand},
                          {kTitleLabel, arrow},
                          {kUpdateButton, arrow},
                          {PixelBox{330, 220, 10, 10}, arrow}};
    // One minute for all the moves, so that a window that never takes them fails within it.
    MouseMessages mouse;
    ASSERT_TRUE(mouse.Hooked());
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    auto pointerAt = [&](const PixelBox& box) {
        EXPECT_TRUE(mouse.MoveTo(ScreenPointIn(box), deadline)) << "the move was not handled";
        return GetCursor();
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(pointerAt(spot.over), spot.idle) << spot.over.left << "," << spot.over.top;
    }
    EXPECT_EQ(SendMessageA(Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);

    pointerAt(kImage1);
    form_.SetMousePointer(kPointerHourglass);
    EXPECT_EQ(GetCursor(), hourglass) << "at once, without a mouse move";
    for (const Spot& spot : spots) {
        EXPECT_EQ(pointerAt(spot.over), hourglass) << spot.over.left << "," << spot.over.top;
    }
    pointerAt(kImage2);
    form_.SetMousePointer(kPointerDefault);
    EXPECT_EQ(GetCursor(), hand);
}

TEST_F(MainWindow, ClickOnTheLogoOpensTheWebSiteAndTheWindowStaysOpen) {
    TempFolder folder;
    const std::wstring outFile = folder.File(L"browser.txt");
    {
        RecordingBrowser browser(outFile);
        MouseMessages mouse;
        ASSERT_TRUE(mouse.Hooked());
        ASSERT_TRUE(mouse.MoveTo(ScreenPointIn(kImage1), GetTickCount64() + kPatienceMs));
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
        // The recorder gives its file this name once it has written it.
        PumpUntil([&] { return GetFileAttributesW(outFile.c_str()) != INVALID_FILE_ATTRIBUTES; });
    }
    ASSERT_NE(GetFileAttributesW(outFile.c_str()), INVALID_FILE_ATTRIBUTES) << "no browser was started";
    EXPECT_EQ(ReadFileBytes(outFile), ToAnsi(WebSiteAddress()) + "\n");
    EXPECT_TRUE(form_.IsOpen());
    EXPECT_TRUE(IsWindowVisible(Hwnd()));
    EXPECT_TRUE(IsWindowEnabled(form_.UpdateButton()));
    EXPECT_EQ(form_.ExitCode(), kExitNotRun);
}

}  // namespace
