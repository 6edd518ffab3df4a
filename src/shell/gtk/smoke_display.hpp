// What the window check does at the level of the display: pointer input that comes from the X
// server itself, and saving what the screen and the page show for a person to look at.
#pragma once

typedef struct _XDisplay Display;
typedef struct _WebKitWebView WebKitWebView;

namespace calderix {

// Pointer input through the X server's test extension, loaded when it is there so the program
// does not depend on it. Empty (false) on other displays or without the extension.
struct FakeInput {
  using Motion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
  using Button = int (*)(Display*, unsigned button, int press, unsigned long delay);
  Display* display = nullptr;
  Motion motion = nullptr;
  Button button = nullptr;

  static FakeInput open();
  explicit operator bool() const { return display && motion && button; }
  // Screen coordinates; the server waits `delay` milliseconds before playing the event.
  void move(int x, int y, unsigned long delay = 0) const { motion(display, -1, x, y, delay); }
  void press(bool down, unsigned long delay = 0) const { button(display, 1, down ? 1 : 0, delay); }
};

// With $CALDERIX_SMOKE_CAPTURE set: the screen to that path and the view's page beside it
// (".page.png"). Nothing otherwise.
void capture_screen(WebKitWebView* view);

}  // namespace calderix
