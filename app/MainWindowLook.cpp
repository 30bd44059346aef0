#include "app/MainWindowLook.h"

#include <string>
#include <vector>

#include "app/Constants.h"
#include "resources/ResourceIds.h"
#include "support/AnsiText.h"

namespace {

using namespace MainWindowDesign;

constexpr long kHimetricPerInch = 2540;

int Scale(int pixels, int dpi) { return MulDiv(pixels, dpi, kDesignDpi); }

// Font height in pixels (negative: character height) for a size in hundredths of a point.
int FontHeight(int points100, int dpi) { return -MulDiv(points100, dpi, 7200); }

UniqueFont MakeFont(const std::string& face, int points100, int weight, int dpi) {
    LOGFONTA font{};
    font.lfHeight = FontHeight(points100, dpi);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynA(font.lfFaceName, face.c_str(), LF_FACESIZE);
    return UniqueFont(CreateFontIndirectA(&font));
}

int CALLBACK NoteFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontFamilyInstalled(const char* face) {
    const ScopedGetDC screen(nullptr);
    LOGFONTA wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExA(screen.Get(), &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The monitor's density for `hwnd`: GetDpiForWindow where Windows has it (10, version 1607 and
// later), else the screen's logical pixels per inch.
int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
        if (FARPROC proc = GetProcAddress(user32, "GetDpiForWindow")) {
            const UINT dpi = reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(proc))(hwnd);
            if (dpi != 0) {
                return static_cast<int>(dpi);
            }
        }
    }
    const ScopedGetDC dc(hwnd);
    const int dpi = dc.Get() != nullptr ? GetDeviceCaps(dc.Get(), LOGPIXELSX) : 0;
    return dpi > 0 ? dpi : kDesignDpi;
}

// The outer rectangle of a window whose client area is `client`, at `dpi` where Windows can say.
RECT OuterRect(SIZE client, DWORD style, DWORD exStyle, int dpi) {
    RECT frame{0, 0, client.cx, client.cy};
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
        if (FARPROC proc = GetProcAddress(user32, "AdjustWindowRectExForDpi")) {
            if (reinterpret_cast<AdjustForDpiFunction>(reinterpret_cast<void*>(proc))(&frame, style, FALSE, exStyle,
                                                                                      static_cast<UINT>(dpi))) {
                return frame;
            }
            frame = RECT{0, 0, client.cx, client.cy};
        }
    }
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return frame;
}

// A GIF resource of this executable as a picture that keeps its transparent colour; null when
// the resource is missing or cannot be read (the window then simply shows no picture there).
ComPtr<IPicture> LoadGifPicture(HINSTANCE instance, int id) {
    ComPtr<IPicture> picture;
    HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(id), kGifResourceType);
    if (info == nullptr) {
        return picture;
    }
    const DWORD size = SizeofResource(instance, info);
    HGLOBAL loaded = LoadResource(instance, info);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) {
        return picture;
    }
    UniqueGlobal copy(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!copy) {
        return picture;
    }
    void* target = GlobalLock(copy.Get());
    if (target == nullptr) {
        return picture;
    }
    CopyMemory(target, bytes, size);
    GlobalUnlock(copy.Get());
    ComPtr<IStream> stream;
    // The stream takes the memory over and frees it when released.
    if (FAILED(CreateStreamOnHGlobal(copy.Get(), TRUE, stream.Put()))) {
        return picture;
    }
    copy.Release();
    if (FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture, picture.PutVoid()))) {
        picture.Reset();
    }
    return picture;
}

// A memory DC with `bitmap` selected for the life of the object.
class BitmapDC {
public:
    BitmapDC(HDC compatibleWith, HBITMAP bitmap)
        : dc_(CreateCompatibleDC(compatibleWith)), selection_(dc_.Get(), bitmap) {}
    HDC Get() const { return dc_.Get(); }

private:
    UniqueMemoryDc dc_;
    ScopedSelectObject selection_;  // after dc_: put back before the DC is deleted
};

// Fills `box` with one colour.
void FillColour(HDC dc, const RECT& box, COLORREF colour) {
    const UniqueBrush brush(CreateSolidBrush(colour));
    FillRect(dc, &box, brush.Get());
}

HWND MakeControl(HWND form, HINSTANCE instance, const char* windowClass, const std::wstring& caption, DWORD style,
                 WORD id) {
    HWND control = CreateWindowExA(0, windowClass, ToAnsi(caption).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                   form, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, nullptr);
    return control;
}

}  // namespace

PixelBox ScaleBox(const PixelBox& box, int dpi) {
    return {Scale(box.left, dpi), Scale(box.top, dpi), Scale(box.width, dpi), Scale(box.height, dpi)};
}

int CentredPosition(int screenPixels, int windowPixels, int dpi) {
    const int screenTwips = MulDiv(screenPixels, kTwipsPerInch, dpi);
    const int windowTwips = MulDiv(windowPixels, kTwipsPerInch, dpi);
    const int halfTwips = (screenTwips - windowTwips) / 2;  // C++ division drops toward zero
    return MulDiv(halfTwips, dpi, kTwipsPerInch);
}

COLORREF StripeColour(int i) {
    const int level = StripeLevel(i);
    return RGB(level, level, kStripeBlue);
}

int StripeFirstColumn(int i, int clientWidth) { return MulDiv(StripeFirstUnit(i), clientWidth, kScaleUnits); }

int StripeEndColumn(int i, int clientWidth) { return MulDiv(StripeEndUnit(i), clientWidth, kScaleUnits); }

std::wstring VersionCaption() {
    return L"da vers.  " + std::wstring(kMinVersion) + L" (o superiore)   a    " + std::wstring(kTargetVersion);
}

std::string LabelFaceName() {
    // DejaVu Sans (Bitstream Vera) was drawn to Verdana's proportions; Tahoma is Verdana's
    // narrower sibling and comes with Wine itself.
    for (const char* face : {"Verdana", "DejaVu Sans", "Bitstream Vera Sans", "Tahoma"}) {
        if (FontFamilyInstalled(face)) {
            return face;
        }
    }
    return "MS Shell Dlg";
}

HICON MainWindowLook::AppIcon(HINSTANCE instance, bool big) {
    const int size = GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
    return static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

void MainWindowLook::CreateControls(HWND form, HINSTANCE instance) {
    form_ = form;
    instance_ = instance;
    // Creation order is tab order: the button first; the labels follow it. Only the button has
    // WS_TABSTOP, so it is the one control that takes the keyboard focus.
    updateButton_ = MakeControl(form, instance, "BUTTON", L"Aggiorna", WS_TABSTOP | BS_OWNERDRAW, kIdUpdateButton);
    MakeControl(form, instance, "STATIC", L"Aggiornamento", SS_OWNERDRAW, kIdTitleLabel);
    MakeControl(form, instance, "STATIC", L"lblVer", SS_OWNERDRAW, kIdVersionLabel);
    // SS_NOTIFY: the logo reports clicks (STN_CLICKED).
    MakeControl(form, instance, "STATIC", L"", SS_OWNERDRAW | SS_NOTIFY, kIdImage1);
    MakeControl(form, instance, "STATIC", L"", SS_OWNERDRAW, kIdImage2);
    MakeControl(form, instance, "STATIC", L"", SS_OWNERDRAW, kIdImage3);

    logo_ = LoadGifPicture(instance, IDR_LOGO_GIF);
    banner_ = LoadGifPicture(instance, IDR_BANNER_GIF);
    // A shared cursor: the system owns it and frees it with the module, so nothing destroys it here.
    hand_ = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_HAND_POINTER));
    Layout();
}

void MainWindowLook::Layout() {
    dpi_ = WindowDpi(form_);
    const PixelBox client = ScaleBox(kClient, dpi_);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(form_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(form_, GWL_EXSTYLE));
    const RECT outer = OuterRect(SIZE{client.width, client.height}, style, exStyle, dpi_);
    SetWindowPos(form_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    const std::pair<WORD, PixelBox> boxes[] = {{kIdImage1, kImage1},         {kIdImage2, kImage2},
                                               {kIdTitleLabel, kTitleLabel}, {kIdVersionLabel, kVersionLabel},
                                               {kIdImage3, kImage3},         {kIdUpdateButton, kUpdateButton}};
    for (const auto& [id, design] : boxes) {
        const PixelBox box = ScaleBox(design, dpi_);
        SetWindowPos(Control(id), nullptr, box.left, box.top, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    const std::string face = LabelFaceName();
    titleFont_ = MakeFont(face, kTitlePoints100, FW_BOLD, dpi_);
    versionFont_ = MakeFont(face, kVersionPoints100, FW_BOLD, dpi_);
    // The button keeps using its old font until it has the new one; only then may the old go.
    UniqueFont buttonFont = MakeFont("Tahoma", 825, FW_NORMAL, dpi_);
    SendMessageA(updateButton_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont.Get()), FALSE);
    buttonFont_ = std::move(buttonFont);

    const int iconSize = Scale(kImage3.width, dpi_);
    icon_.Reset(static_cast<HICON>(
        LoadImageA(instance_, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, iconSize, iconSize, LR_DEFAULTCOLOR)));
}

void MainWindowLook::SetUp() {
    CentreOnScreen();
    PaintBackdrop();
    SetWindowTextA(Control(kIdTitleLabel), ToAnsi(L"Aggiornamento Bramble").c_str());
    SetWindowTextA(Control(kIdVersionLabel), ToAnsi(VersionCaption()).c_str());
    RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void MainWindowLook::OnDpiChanged(const RECT& suggested) {
    Layout();
    SetWindowPos(form_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PaintBackdrop();
    RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void MainWindowLook::CentreOnScreen() {
    RECT outer{};
    GetWindowRect(form_, &outer);
    const int left = CentredPosition(GetSystemMetrics(SM_CXSCREEN), outer.right - outer.left, dpi_);
    const int top = CentredPosition(GetSystemMetrics(SM_CYSCREEN), outer.bottom - outer.top, dpi_);
    SetWindowPos(form_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindowLook::PaintBackdrop() {
    RECT client{};
    GetClientRect(form_, &client);
    backdrop_.Reset(CreateCompatibleBitmap(ScopedGetDC(form_).Get(), client.right, client.bottom));
    if (!backdrop_) {
        return;
    }
    const BitmapDC image(nullptr, backdrop_.Get());
    FillColour(image.Get(), client, kBackground);
    // Stripe i covers units 2(i-1) to 2i of the 512 across the width and the full height; the
    // last two units stay in the background colour.
    for (int i = 1; i <= kStripes; ++i) {
        const RECT stripe{StripeFirstColumn(i, client.right), 0, StripeEndColumn(i, client.right), client.bottom};
        FillColour(image.Get(), stripe, StripeColour(i));
    }
}

void MainWindowLook::OnPaint() {
    const ScopedPaint paint(form_);
    if (paint.Get() == nullptr) {
        return;
    }
    const RECT& area = paint.Area();
    if (backdrop_) {
        const BitmapDC image(paint.Get(), backdrop_.Get());
        BitBlt(paint.Get(), area.left, area.top, area.right - area.left, area.bottom - area.top, image.Get(), area.left,
               area.top, SRCCOPY);
    } else {
        // Before the load set-up has made the backdrop.
        FillColour(paint.Get(), area, kBackground);
    }
}

RECT MainWindowLook::ControlRect(WORD id) const {
    RECT box{};
    HWND control = Control(id);
    if (control != nullptr) {
        GetWindowRect(control, &box);
        MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&box), 2);
    }
    return box;
}

bool MainWindowLook::IsOverPicture(POINT client) const {
    const RECT logo = ControlRect(kIdImage1);
    const RECT banner = ControlRect(kIdImage2);
    return PtInRect(&logo, client) || PtInRect(&banner, client);
}

void MainWindowLook::DrawBackdropUnder(HWND control, HDC target) const {
    RECT box{};
    GetClientRect(control, &box);
    POINT origin{0, 0};
    MapWindowPoints(control, form_, &origin, 1);
    if (backdrop_) {
        const BitmapDC image(target, backdrop_.Get());
        BitBlt(target, 0, 0, box.right, box.bottom, image.Get(), origin.x, origin.y, SRCCOPY);
    } else {
        FillColour(target, box, kBackground);
    }
}

void MainWindowLook::DrawPicture(IPicture* picture, HDC target, const RECT& box) const {
    if (picture == nullptr) {
        return;
    }
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    // Pictures measure themselves in HIMETRIC, bottom-up: the source starts at the bottom edge.
    picture->Render(target, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, height, width, -height,
                    nullptr);
}

void MainWindowLook::DrawLabel(HWND label, HDC target, const RECT& box, HFONT font, COLORREF colour) const {
    const int length = GetWindowTextLengthA(label);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(label, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    const ScopedSelectObject selection(target, font);
    SetBkMode(target, TRANSPARENT);
    SetTextColor(target, colour);
    RECT area = box;
    // One line, centred; the runs of blanks in the caption are kept as they are.
    DrawTextA(target, text.c_str(), length, &area, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

void MainWindowLook::DrawButton(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT box = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;

    // A flat face with a thin dark frame; pressed, the face darkens and the caption moves down.
    const UniqueBrush frame(CreateSolidBrush(RGB(96, 96, 96)));
    FrameRect(dc, &box, frame.Get());
    RECT face = box;
    InflateRect(&face, -1, -1);
    FillColour(dc, face, pressed ? RGB(200, 200, 200) : kButtonFace);

    const int length = GetWindowTextLengthA(item.hwndItem);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(item.hwndItem, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    const ScopedSelectObject selection(dc, buttonFont_.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
    RECT caption = face;
    if (pressed) {
        OffsetRect(&caption, 1, 1);
    }
    DrawTextA(dc, text.c_str(), length, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus = face;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

bool MainWindowLook::OnDrawItem(const DRAWITEMSTRUCT& item) {
    switch (item.CtlID) {
        case kIdUpdateButton:
            DrawButton(item);
            return true;
        case kIdImage1:
        case kIdImage2:
        case kIdImage3:
        case kIdTitleLabel:
        case kIdVersionLabel:
            break;
        default:
            return false;
    }
    // Every other control is see-through: the backdrop under it first, then its content.
    DrawBackdropUnder(item.hwndItem, item.hDC);
    const RECT& box = item.rcItem;
    switch (item.CtlID) {
        case kIdImage1:
            DrawPicture(logo_.Get(), item.hDC, box);
            break;
        case kIdImage2:
            DrawPicture(banner_.Get(), item.hDC, box);
            break;
        case kIdImage3:
            if (icon_) {
                DrawIconEx(item.hDC, box.left, box.top, icon_.Get(), box.right - box.left, box.bottom - box.top, 0,
                           nullptr, DI_NORMAL);
            }
            break;
        case kIdTitleLabel:
            DrawLabel(item.hwndItem, item.hDC, box, titleFont_.Get(), kTitleColour);
            break;
        case kIdVersionLabel:
            DrawLabel(item.hwndItem, item.hDC, box, versionFont_.Get(), kVersionColour);
            break;
        default:
            break;
    }
    return true;
}
