// Whether Qt can start a windowing platform in this process, asked before a QApplication exists.
//
// When no platform plugin can start, creating a QApplication ends the whole process (Qt's fatal
// "could not connect to display"). A library that a host loads must never do that to its host: it
// asks here first and reports the error through its own exports instead.
#pragma once

#include <string>

namespace zorva {

// The message a user sees when there is no display.
inline constexpr const char* kNoDisplayMessage =
    "no display available: set DISPLAY, or QT_QPA_PLATFORM=offscreen for batch use";

// True when one of the platforms Qt would try (QT_QPA_PLATFORM, else X11, or Wayland in a Wayland
// session) has its plugin installed and, for X11 and Wayland, a display server to talk to.
bool GuiPlatformCanStart();

// True when the running application can put a window in front of a user: a real display and a
// window of the host already visible. False under the offscreen and minimal platforms.
bool ApplicationCanShowWindows();

} // namespace zorva
