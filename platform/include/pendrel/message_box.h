// The platform's message-box service. Without a display (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM) the caption and text go to standard error and the default button answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "pendrel/com.h"

namespace pendrel::ui {

enum class Icon { None, Stop, Question, Warning, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// Shows a modal message box owned by an X11 window (0 = none); texts are UTF-8.
PENDREL_API Answer messageBox(uint32_t owner, std::string_view caption, std::string_view text, Icon icon,
                              Buttons buttons, bool foreground);

PENDREL_API bool displayAvailable();

// A windowing layer installs the interactive form here when it is loaded; until then every box
// takes the standard-error form.
using MessageBoxBackend = std::function<Answer(uint32_t, std::string_view, std::string_view, Icon, Buttons, bool)>;
PENDREL_API void setMessageBoxBackend(MessageBoxBackend backend);

}  // namespace pendrel::ui
