#pragma once
// Plain types and numbers the program shares with the windowing layer. The
// numeric values are the ones the program's messages and keys rely on.

#include <cstdint>

namespace kit {

class CWindowWnd;
// A window handle. Messages to a handle whose window is gone are lost, so the
// handle is an opaque id checked against the live windows, never dereferenced.
struct WindowTag;
using HWND = WindowTag*;

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM VK_RETURN = 13;
constexpr WPARAM VK_ESCAPE = 27;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Message box buttons and answers.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Window styles the start-up sequence passes; the kit only looks at WS_VISIBLE.
constexpr UINT WS_VISIBLE = 0x10000000;
constexpr UINT WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr UINT WS_EX_WINDOWEDGE = 0x00000100;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Resource kinds a window's skin may come from.
enum class ResourceType { File = 1, Zip = 2, Resource = 3, ZipResource = 4 };

}  // namespace kit
