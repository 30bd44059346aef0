#pragma once
// The look of the main window: its controls, their layout at the monitor's density, the painted
// backdrop, the pictures, the labels and the flat update button. FMain forwards the drawing and
// pointer messages here; the upgrade itself knows nothing of this.
#include <cstdint>
#include <string>

#include <windows.h>

#include <ole2.h>
#include <olectl.h>

#include "resources/WindowArt.h"
#include "support/GuiScopes.h"
#include "support/Handles.h"

// Control ids (GetDlgItem). The update button keeps 100, which the upgrade listens for.
inline constexpr WORD kIdUpdateButton = 100;
inline constexpr WORD kIdImage1 = 201;  // the logo; a click opens the maker's web site
inline constexpr WORD kIdImage2 = 202;  // the maker's banner
inline constexpr WORD kIdTitleLabel = 203;
inline constexpr WORD kIdVersionLabel = 204;
inline constexpr WORD kIdImage3 = 205;  // the application icon

inline constexpr int kDesignDpi = 96;
inline constexpr int kTwipsPerInch = 1440;

// A box in client pixels: left, top, width, height.
struct PixelBox {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const PixelBox&) const = default;
};

// The window's design at 96 DPI (15 twips per pixel). What its art shares with it (the client
// size, the two pictures' boxes, the backdrop's stripes and colours) is in resources/WindowArt.h.
namespace MainWindowDesign {
inline constexpr PixelBox kClient{0, 0, kClientWidth, kClientHeight};
inline constexpr PixelBox kImage1{kLogoLeft, kLogoTop, kLogoWidth, kLogoHeight};
inline constexpr PixelBox kImage2{kBannerLeft, kBannerTop, kBannerWidth, kBannerHeight};
inline constexpr PixelBox kTitleLabel{6, 104, 353, 21};
inline constexpr PixelBox kVersionLabel{4, 132, 355, 17};
inline constexpr PixelBox kImage3{172, 168, 32, 32};
inline constexpr PixelBox kUpdateButton{138, 200, 99, 27};
inline constexpr COLORREF kBackground = RGB(kBackgroundRed, kBackgroundGreen, kBackgroundBlue);
inline constexpr COLORREF kButtonFace = RGB(224, 224, 224);
inline constexpr COLORREF kTitleColour = RGB(0, 0, 255);
inline constexpr COLORREF kVersionColour = RGB(255, 0, 0);
// Label fonts in hundredths of a point.
inline constexpr int kTitlePoints100 = 1125;
inline constexpr int kVersionPoints100 = 975;
}  // namespace MainWindowDesign

// `box` at `dpi` (96 gives the design unchanged).
PixelBox ScaleBox(const PixelBox& box, int dpi);
// Where a window of outer extent `windowPixels` starts on a screen of `screenPixels`, both along
// one axis: the difference is taken in twips, halved dropping the remainder (toward zero), and
// turned back into pixels. Nothing is clamped: a screen smaller than the window gives a negative
// position.
int CentredPosition(int screenPixels, int windowPixels, int dpi);
// Backdrop stripe `i` (1..255): its colour and its pixel columns [first, end) for a client area
// `clientWidth` pixels wide.
COLORREF StripeColour(int i);
int StripeFirstColumn(int i, int clientWidth);
int StripeEndColumn(int i, int clientWidth);
// lblVer's caption, built from the package's version range.
std::wstring VersionCaption();
// The label font's face: "Verdana" where it is installed, else the nearest sans-serif at hand.
std::string LabelFaceName();

class MainWindowLook {
public:
    MainWindowLook() = default;
    MainWindowLook(const MainWindowLook&) = delete;
    MainWindowLook& operator=(const MainWindowLook&) = delete;

    // The window class's icons: the application icon (group 1), big and small; null without it.
    static HICON AppIcon(HINSTANCE instance, bool big);
    // Creates the controls on `form`, with their captions as designed before the load.
    void CreateControls(HWND form, HINSTANCE instance);
    // The first part of the load event: centres the window, paints the backdrop and fills in the
    // title and version labels.
    void SetUp();
    // The window moved to a monitor of another density: lays everything out again for it and
    // moves to the place Windows suggests.
    void OnDpiChanged(const RECT& suggested);

    HWND UpdateButton() const { return updateButton_; }
    int Dpi() const { return dpi_; }

    // Message handlers; each returns whether it handled the message.
    void OnPaint();
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    // True when the client point lies over the logo or the banner (the pointing hand).
    bool IsOverPicture(POINT client) const;
    HCURSOR HandCursor() const { return hand_; }

private:
    void Layout();
    void CentreOnScreen();
    void PaintBackdrop();
    void DrawBackdropUnder(HWND control, HDC target) const;
    void DrawPicture(IPicture* picture, HDC target, const RECT& box) const;
    void DrawLabel(HWND label, HDC target, const RECT& box, HFONT font, COLORREF colour) const;
    void DrawButton(const DRAWITEMSTRUCT& item) const;
    HWND Control(WORD id) const { return GetDlgItem(form_, id); }
    RECT ControlRect(WORD id) const;

    HWND form_ = nullptr;
    HWND updateButton_ = nullptr;
    HINSTANCE instance_ = nullptr;
    int dpi_ = kDesignDpi;
    UniqueBitmap backdrop_;  // the persistent image of the client area
    UniqueFont titleFont_;
    UniqueFont versionFont_;
    UniqueFont buttonFont_;
    ComPtr<IPicture> logo_;
    ComPtr<IPicture> banner_;
    UniqueIcon icon_;
    HCURSOR hand_ = nullptr;  // shared: owned by the system
};
