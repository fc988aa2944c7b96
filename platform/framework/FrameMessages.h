#pragma once
// Window messages the system's frames exchange. On Qt they are direct calls
// (see ChildFrame::OnLanguageChanged, MainFrame::OnLanguageChanged); the
// numbers are kept for code that passes them around by value.

namespace framework {

inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_LANGUAGE_CHANGED = WM_USER + 723;  // 0x6D3

}  // namespace framework
