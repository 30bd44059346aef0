// Sample stand-in for Bramble's server: owns a top-level window titled "Bmsvr" and runs until its
// process is terminated, which is what the upgrade does to it. It ends by itself after a few
// minutes so that a forgotten one never lingers.
#include <windows.h>

namespace {

constexpr UINT kLifetimeMs = 3 * 60 * 1000;
constexpr UINT_PTR kLifetimeTimer = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kLifetimeTimer) {
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "BrambleSampleServer";
    if (RegisterClassA(&windowClass) == 0) {
        return 1;
    }
    const HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Bmsvr", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 240, 120, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 2;
    }
    SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
