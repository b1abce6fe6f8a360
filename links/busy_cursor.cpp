#include "links/busy_cursor.h"

#include "gui/dialog_layer.h"

namespace pendrel::links {
namespace {

int gCount = 0;  // the user-interface thread's alone, as every caller of the library is

void showState() { gui::showBusyCursor(gCount > 0); }

}  // namespace

BusyCursor::BusyCursor() {
  ++gCount;
  showState();
}

BusyCursor::~BusyCursor() {
  --gCount;
  showState();
}

int BusyCursor::Count() { return gCount; }

}  // namespace pendrel::links
