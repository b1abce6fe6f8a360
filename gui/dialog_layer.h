// The module's side of the dialog layer. Qt lives in a library of its own that is loaded on the
// first dialog or message box shown with a display, so a host that never opens a window does
// not load Qt.
#pragma once

#include <initializer_list>
#include <string>

#include "gui/dialog_table.h"

namespace pendrel::gui {

// The dialog library's table, loading the library on first use. Raises a clear error when there
// is no display (rather than blocking on a dialog nobody can see) or the library cannot be loaded.
const DialogTable& dialogLibrary();

// Loads the dialog library from the first of `candidates` (paths, or names the dynamic loader
// searches for) that opens, and returns its table. The library stays loaded for good: Qt cannot
// be unloaded, and the runtime keeps the message-box backend the library installs. Raises an
// Error when none opens or the library found was built for another table.
const DialogTable& loadDialogLibrary(std::initializer_list<std::string> candidates);

// Lets the runtime's message boxes load the dialog library when the first box is shown with a
// display; withdrawn before the module unloads.
void offerToMessageBoxes();
void withdrawFromMessageBoxes();

// Shows or clears the busy cursor when there is a display; does nothing and never fails without.
void showBusyCursor(bool on) noexcept;

}  // namespace pendrel::gui
