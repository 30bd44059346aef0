#pragma once
// What the main window's design shares with its art: the client area, where the two pictures sit
// and the backdrop they are drawn on. The window (app/MainWindowLook.*) and its test use these;
// resources/art/generate.py reads them to draw the pictures at their sizes, their edges blended
// into the backdrop under them. The script reads each `inline constexpr int kName = <number>;` it
// needs with a strict pattern and stops if one is missing: keep that form, one constant a line.
// Plain C++, without Windows headers.

namespace MainWindowDesign {

// The client area at 96 DPI, in pixels.
inline constexpr int kClientWidth = 362;
inline constexpr int kClientHeight = 245;

// The logo (Image1) and the maker's banner (Image2): their boxes in the client area at 96 DPI.
// Each GIF is drawn at its box's size.
inline constexpr int kLogoLeft = 2;
inline constexpr int kLogoTop = 2;
inline constexpr int kLogoWidth = 100;
inline constexpr int kLogoHeight = 82;
inline constexpr int kBannerLeft = 108;
inline constexpr int kBannerTop = 36;
inline constexpr int kBannerWidth = 199;
inline constexpr int kBannerHeight = 20;

// The backdrop: first the background colour over the whole client area, then kStripes stripes on
// a horizontal scale of kScaleUnits units across the client width, each the full height. Stripe i
// (1..kStripes) covers units StripeFirstUnit(i) to StripeEndUnit(i), each unit turned into a
// client column as MulDiv(unit, clientWidth, kScaleUnits) does (rounded to the nearest, halves
// up), and has the colour (StripeLevel(i), StripeLevel(i), kStripeBlue). The units right of the
// last stripe keep the background colour. generate.py paints the same row with the same formula.
inline constexpr int kStripes = 255;
inline constexpr int kScaleUnits = 512;
inline constexpr int kUnitsPerStripe = 2;
// Red and green start at kStripeTopLevel and fall by one every kStripesPerLevel stripes: white at
// the left, (128, 128, 255) in the last stripe.
inline constexpr int kStripeTopLevel = 255;
inline constexpr int kStripesPerLevel = 2;
inline constexpr int kStripeBlue = 255;
inline constexpr int kBackgroundRed = 192;
inline constexpr int kBackgroundGreen = 192;
inline constexpr int kBackgroundBlue = 255;

static_assert(kStripes * kUnitsPerStripe <= kScaleUnits, "the stripes fit on the scale");

constexpr int StripeFirstUnit(int i) { return kUnitsPerStripe * (i - 1); }
constexpr int StripeEndUnit(int i) { return kUnitsPerStripe * i; }
constexpr int StripeLevel(int i) { return kStripeTopLevel - i / kStripesPerLevel; }

}  // namespace MainWindowDesign
