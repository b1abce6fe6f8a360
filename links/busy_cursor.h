// BusyCursor: the process-wide nesting count of work that shows the busy cursor. The dialog
// library, once loaded, shows it on the application's override cursor; without a display the
// count is all there is.
#pragma once

namespace pendrel::links {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  static int Count();
};

}  // namespace pendrel::links
