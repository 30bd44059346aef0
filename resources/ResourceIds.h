#pragma once
// Numbers of BrambleUpd's own resources (besides the payload), shared by Art.rc and the C++ code.
// Plain #defines so that the resource compiler reads them too.

// The application icon: group 1 is what the window and the shell use; 30001 and 30002 are its
// two images (32 x 32 and 16 x 16, 16 colours).
#define IDI_APP 1
#define IDI_APP_32 30001
#define IDI_APP_16 30002

// The pointing hand shown over the logo and the banner (32 x 32, hot spot at the fingertip).
#define IDC_HAND_POINTER 201

// The logo (Image1) and the maker's banner (Image2), as GIF files in resources of type "GIF".
#define IDR_LOGO_GIF 301
#define IDR_BANNER_GIF 302

// The SHA-256 digest of every payload entry, as the build recorded it: RCDATA, one line
// "<number> <64 hexadecimal digits>" per entry, in the payload's language.
#define IDR_PAYLOAD_DIGESTS 100

#ifndef RC_INVOKED
// The type name of the two GIF resources, for FindResourceA.
inline constexpr char kGifResourceType[] = "GIF";
#endif
