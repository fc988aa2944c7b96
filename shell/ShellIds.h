#pragma once
// Numbers the shell's windows, documents and automation objects exchange.

namespace shell {

// The one non-zero update hint: project data changed.
inline constexpr long HINT_PROJECT_CHANGED = 9216;  // 0x2400

// Frame messages (direct calls here; the numbers are kept for logs and tests).
inline constexpr unsigned WM_CLOSE_WINDOWS = 0x0400 + 4096;    // 0x1400
inline constexpr unsigned WM_PROCESS_CHANGED = 0x0400 + 8197;  // 0x2405

// Codes posted to an automation client's window.
inline constexpr int NOTIFY_PROJECT_INITIALISED = 9222;
inline constexpr int NOTIFY_CALC_PARTS_CONFIRMED = 9223;
inline constexpr int NOTIFY_PROJECT_SAVED = 57603;
inline constexpr int NOTIFY_CLOSING = 16;

// Templates whose windows the project window forwards its hint to (and 118,
// the per-part TL/damping window).
inline constexpr int FIRST_FORWARDED_TEMPLATE = 102;
inline constexpr int LAST_FORWARDED_TEMPLATE = 116;

// Result templates (104 to 121, without 109 to 111 which no template carries).
inline constexpr int RESULT_TEMPLATES[] = {112, 107, 108, 114, 104, 105, 106, 113, 115, 116, 117, 118, 119, 120, 121};

}  // namespace shell
