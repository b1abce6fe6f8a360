// The companion's splash screen: a small frameless window with the program's title, version and
// copyright years, the logo, and a status line the host updates while it starts.
#pragma once

#include <memory>
#include <string>

class QWidget;
class QLabel;

namespace pendrel::desktop {

struct SplashText {
  std::string title;    // UTF-8
  std::string version;  // "Version 2.1" or the host's version text
  std::string years;    // "© 1995-2004"
};

class SplashWindow {
 public:
  // Shows the window at once, centred on the screen, and paints it before returning: a host that
  // is still starting runs no event loop yet.
  explicit SplashWindow(const SplashText& text);
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  void setStatus(const std::string& status);
  QWidget* widget() const;

 private:
  std::unique_ptr<QWidget> window_;
  QLabel* status_ = nullptr;
};

// Makes sure a QApplication exists (creating one when the host has none). False when there is no
// display to show a window on.
bool ensureSplashApplication();

// Draws the splash with a status line into a PNG file, without showing it.
void renderSplash(const SplashText& text, const std::string& status, const std::string& pngPath);

}  // namespace pendrel::desktop
