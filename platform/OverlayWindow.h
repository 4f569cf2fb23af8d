#pragma once

#include <QRegion>

class QScreen;
class QWidget;

// Windows that float above everything: the overlay's panels. On X11 they
// bypass the window manager (override-redirect), so they sit above
// full-screen windows, appear on every virtual desktop, never take focus
// and stay out of window cycling.
namespace platform::OverlayWindow {

// Sets the flags and attributes; call before the panel is first shown.
// `translucent` asks for a see-through window (only worth it with a
// compositor).
void prepare(QWidget* panel, bool translucent);

// Click-through: mouse events go to whatever lies below.
void setClickThrough(QWidget* panel, bool clickThrough);

// Where the panel takes clicks when it is not click-through (panel
// coordinates); everywhere else clicks pass through. An empty region means
// the whole panel. Does nothing where the platform cannot shape input.
void setInputRegion(QWidget* panel, const QRegion& region);

// Keeps the panel out of screenshots and screen recordings where the
// platform offers that. X11 has no such mechanism: nothing happens there.
void setExcludedFromCapture(QWidget* panel, bool excluded);

// Shows the panel above other windows without activating the program.
void orderFront(QWidget* panel);
void orderOut(QWidget* panel);

} // namespace platform::OverlayWindow
