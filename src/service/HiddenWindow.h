#pragma once

#include <windows.h>

namespace tarnex {

// A top-level window and not a message-only one, because broadcasts must reach it. `window` is null on failure.
bool CreateHiddenWindow(HINSTANCE instance, HWND* window);

LRESULT CALLBACK _WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tarnex
