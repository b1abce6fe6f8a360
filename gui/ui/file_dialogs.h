// The open and save dialogs: Qt's own file dialog (never the desktop's native one, so it looks
// and behaves the same everywhere and can be driven in tests), owned by the host's window.
#pragma once

#include <QString>
#include <string>
#include <utility>

#include "gui/dialog_table.h"

namespace pendrel::gui::ui {

// The filter pair as the dialog lists it: the description with its patterns after it, which the
// dialog keeps out of sight ("Data files (*.dat)" shows as it is).
QString nameFilterOf(const std::pair<std::string, std::string>& pair);

// Runs the dialog modally. `chosen` is empty when the user cancels.
void runFileDialog(const FileDialogRequest& request, std::string& chosen, int& selectedFilter);

}  // namespace pendrel::gui::ui
