/*
 * Shows a message through a pluggable backend when a display variable is set, installing the
 * backend through a loader the first time one is needed. gMutex guards both, and copies are taken
 * under it so the callbacks run unlocked. Without a display, a backend or an answer, the message
 * goes to standard error as caption: text, and the call returns the default answer.
 */
#include "pendrel/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pendrel::ui {
namespace {

std::mutex gMutex;
MessageBoxBackend& backend() {
  static MessageBoxBackend b;
  return b;
}
MessageBoxLoader& loader() {
  static MessageBoxLoader l;
  return l;
}

MessageBoxBackend currentBackend() {
  std::lock_guard lock(gMutex);
  return backend();
}

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

Answer defaultAnswer(Buttons buttons) {
  // Ok for the Ok and OkCancel sets, Yes for the others.
  return buttons == Buttons::Ok || buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
}

}  // namespace

bool displayAvailable() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

void setMessageBoxBackend(MessageBoxBackend b) {
  std::lock_guard lock(gMutex);
  backend() = std::move(b);
}

void setMessageBoxLoader(MessageBoxLoader l) {
  std::lock_guard lock(gMutex);
  loader() = std::move(l);
}

Answer messageBox(uint32_t owner, std::string_view caption, std::string_view text, Icon icon, Buttons buttons,
                  bool foreground) {
  if (displayAvailable()) {
    MessageBoxBackend b = currentBackend();
    if (!b) {
      MessageBoxLoader load;
      {
        std::lock_guard lock(gMutex);
        load = loader();
      }
      // The loader runs without the lock because it is expected to install a backend with
      // setMessageBoxBackend, which takes the lock; the backend is then read again.
      if (load) {
        try {
          load();
        } catch (...) {
          // A layer that does not load leaves the standard-error form.
        }
        b = currentBackend();
      }
    }
    if (b) {
      // A backend that returns no answer falls through to standard error.
      if (std::optional<Answer> answer = b(owner, caption, text, icon, buttons, foreground)) return *answer;
    }
  }
  std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return defaultAnswer(buttons);
}

}  // namespace pendrel::ui
