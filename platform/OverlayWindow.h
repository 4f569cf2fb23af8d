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

// How opaque the compositor shows the whole panel, from 0 to 1, over what
// the panel drew: it blends the pixels it holds without the panel drawing
// again. Without a compositor nothing changes. Sent with the next flush().
void setOpacity(QWidget* panel, double opacity);

// Sends the requests made so far to the display at once. Qt sends its own
// when it draws; a change that needs no drawing (an opacity) would otherwise
// wait in its buffer.
void flush();

// Shows the panel above other windows without activating the program.
void orderFront(QWidget* panel);
void orderOut(QWidget* panel);

} // namespace platform::OverlayWindow
