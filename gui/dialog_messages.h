// The messages of the dialog layer, raised by every member that shows a dialog. docs/refgen/
// gen_reference.py lists them on the reference pages of the classes with dialogs: keep one
// `inline constexpr char` per text; "%s" is filled by fillMessage.
#pragma once

namespace pendrel::gui::dialog_messages {

// A dialog was asked for without a display.
inline constexpr char kNoDisplay[] =
    "Cannot show a dialog: there is no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset).";
// The dialog library could not be loaded (the loader's reason, or the library's name).
inline constexpr char kCannotLoad[] = "Cannot load the dialog library: %s";
// The dialog library found (its name) was built for another version of the module.
inline constexpr char kMismatch[] = "The dialog library %s does not match this module.";

}  // namespace pendrel::gui::dialog_messages
