#include "door/local_text.h"

#include "platform/console/screen.h"
#include "terminal/status_line.h"

void LocalScreenWrite(std::string_view text) { ScreenWrite(text); }

void LocalScreenLine(std::string_view text) {
  ScreenWrite(text);
  ScreenWrite("\r\n");
  if (StatusLineShown) KeepAboveStatusLine();
}
