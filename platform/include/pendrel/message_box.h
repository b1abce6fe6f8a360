// The platform's message-box service. Without a display (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM) the caption and text go to standard error and the default button answers.
// With one, the windowed form is a backend that the dialog layer installs when it is loaded;
// the layer is loaded on demand by a loader that a module offers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
// takes the standard-error form. A backend that cannot show the box (the display does not
// open) answers nothing, and the box takes the standard-error form.
using MessageBoxBackend =
    std::function<std::optional<Answer>(uint32_t, std::string_view, std::string_view, Icon, Buttons, bool)>;
PENDREL_API void setMessageBoxBackend(MessageBoxBackend backend);

// Loads the windowing layer, which installs its backend. Run by the first box shown with a
// display while no backend is installed; a module that offers a loader withdraws it (nullptr)
// before it is unloaded.
using MessageBoxLoader = std::function<void()>;
PENDREL_API void setMessageBoxLoader(MessageBoxLoader loader);

}  // namespace pendrel::ui
