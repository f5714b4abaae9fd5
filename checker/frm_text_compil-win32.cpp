#include "checker/frm_text_compil-win32.h"

#include <stdexcept>

#include "checker/window_layout.h"
#include "platform/message_box.h"
#include "platform/wide_text-win32.h"

namespace {

using MainMod::TwipsRect;

constexpr wchar_t kWindowClass[] = L"FrmTextCompil";

// Neither is IDOK nor IDCANCEL, the commands of Enter and Escape: Command1 is neither the default
// nor the cancel button.
constexpr int kStatusId = 10;
constexpr int kCommand1Id = 11;

// A fixed dialog frame: a title, a close box and the system menu; no sizing border, no minimize or
// maximize button.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME;
// Both scroll bars, no wrapping, Enter breaks the line.
constexpr DWORD kStatusStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                               ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
constexpr DWORD kCommand1Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Pixels per inch of the screen, across and down, as the system reports them.
struct Dpi {
  int x;
  int y;
};

Dpi SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const Dpi dpi = {GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
  ReleaseDC(nullptr, screen);
  return dpi;
}

RECT TwipsToPixels(const TwipsRect& twips, Dpi dpi) {
  const auto across = [&](int value) { return MulDiv(value, dpi.x, MainMod::kTwipsPerInch); };
  const auto down = [&](int value) { return MulDiv(value, dpi.y, MainMod::kTwipsPerInch); };
  const LONG left = across(twips.left);
  const LONG top = down(twips.top);
  return {left, top, left + across(twips.width), top + down(twips.height)};
}

HWND CreateControl(const wchar_t* className, std::string_view text, DWORD exStyle, DWORD style,
                   const RECT& place, HWND parent, int id) {
  const HWND control =
      CreateWindowExW(exStyle, className, platform::Utf8ToWide(text).c_str(), style, place.left, place.top,
                      place.right - place.left, place.bottom - place.top, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) throw std::runtime_error("the report window's controls cannot be created");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return control;
}

// A multi-line edit control that takes part in dialog keys closes its window on Escape; here Escape
// does nothing.
bool IsEscape(const MSG& message) {
  return (message.message == WM_KEYDOWN || message.message == WM_CHAR) && message.wParam == VK_ESCAPE;
}

}  // namespace

FrmTextCompil::FrmTextCompil() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) == 0) {
    throw std::runtime_error("the report window's class cannot be registered");
  }

  owner_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  const Dpi dpi = SystemDpi();
  RECT frame = TwipsToPixels(MainMod::kClientArea, dpi);
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);  // the client area stays in place
  const std::wstring caption = platform::Utf8ToWide(MainMod::kCheckerTitle);
  // window_ is set as soon as the window exists, for the messages of its creation.
  const HWND window =
      CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, frame.left, frame.top,
                      frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr, instance, this);
  if (owner_ == nullptr || window == nullptr) throw std::runtime_error("the report window cannot be created");

  // Created in the tab order.
  Status = CreateControl(L"EDIT", "", WS_EX_CLIENTEDGE, kStatusStyle,
                         TwipsToPixels(MainMod::kStatusRect, dpi), window_, kStatusId);
  SendMessageW(Status, EM_SETLIMITTEXT, 0, 0);  // no limit of its own on what the user types
  Command1 = CreateControl(L"BUTTON", MainMod::kCommand1Caption, 0, kCommand1Style,
                           TwipsToPixels(MainMod::kCommand1Rect, dpi), window_, kCommand1Id);
}

FrmTextCompil::~FrmTextCompil() {
  if (owner_ != nullptr) DestroyWindow(owner_);  // and the window it owns
}

void FrmTextCompil::ReplaceLog(std::string log) {
  SetWindowTextW(Status, platform::Utf8ToWide(log).c_str());
  // The caret at the start, the first lines in view.
  SendMessageW(Status, EM_SETSEL, 0, 0);
  SendMessageW(Status, EM_SCROLLCARET, 0, 0);
}

bool FrmTextCompil::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetFocus(Status);
  shown_ = true;
  return true;
}

void FrmTextCompil::ShowFailure(std::string_view text) {
  platform::ShowErrorBox(MainMod::kCheckerTitle, text);
}

void FrmTextCompil::RunUntilClosed() {
  if (!shown_) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsEscape(message)) continue;
    // Tab and Shift+Tab move the focus from control to control, as in a dialog.
    if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK FrmTextCompil::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FrmTextCompil*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (self != nullptr) self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FrmTextCompil*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);  // the owner
  return self->Handle(message, wParam, lParam);
}

LRESULT FrmTextCompil::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCommand1Id && HIWORD(wParam) == BN_CLICKED) {
        SendMessageW(window_, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      // Tab in Status asks its parent for the next control, as a dialog would give it.
      const HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                            : GetNextDlgTabItem(window_, GetFocus(), wParam != 0);
      if (next != nullptr) SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus goes back to the control that had it when the user left the window.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) focus_ = focus;
      } else {
        SetFocus(focus_ != nullptr ? focus_ : Status);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);  // the program's only window: closing it ends the program
      return 0;
    case WM_NCDESTROY: {
      const HWND window = window_;
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
