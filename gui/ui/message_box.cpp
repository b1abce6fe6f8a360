/*
 * Gives the runtime's message boxes a Qt backend. installMessageBoxes registers showMessageBox,
 * which maps the runtime's icon and button sets to Qt, runs a modal box attached to the owner
 * window, and maps the clicked button back to an Answer. When no application object can be had, it
 * returns nullopt instead of raising.
 */
#include "gui/ui/message_box.h"

#include <QMessageBox>
#include <QString>
#include <exception>
#include <optional>

#include "gui/ui/application.h"
#include "pendrel/message_box.h"

namespace pendrel::gui::ui {
namespace {

using pendrel::ui::Answer;
using pendrel::ui::Buttons;
using pendrel::ui::Icon;

// Icon::None, and any value outside the enum, give NoIcon.
QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // A value outside the enum falls back to an Ok button alone.
  return QMessageBox::Ok;
}

Answer answerOf(int button) {
  switch (button) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Ok, and any button not listed, give Answer::Ok.
    default: return Answer::Ok;
  }
}

std::optional<Answer> showMessageBox(uint32_t owner, std::string_view caption, std::string_view text, Icon icon,
                                     Buttons buttons, bool foreground) {
  try {
    ensureApplication();
  } catch (const std::exception&) {
    // The failure is reported as nullopt, not as an exception.
    return std::nullopt;
  }
  QMessageBox box(qtIcon(icon), QString::fromUtf8(caption.data(), qsizetype(caption.size())),
                  QString::fromUtf8(text.data(), qsizetype(text.size())), qtButtons(buttons));
  box.setObjectName("PendrelMessageBox");
  // The first button is the default, as the platform's boxes have it.
  box.setDefaultButton(buttons == Buttons::Ok || buttons == Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes);
  // Escape answers No on a Yes/No box, which has no Cancel to take it.
  if (buttons == Buttons::YesNo) box.setEscapeButton(QMessageBox::No);
  // A foreground box stays above other windows.
  if (foreground) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  attachToOwner(&box, owner);
  return answerOf(box.exec());
}

}  // namespace

void installMessageBoxes() { pendrel::ui::setMessageBoxBackend(&showMessageBox); }

}  // namespace pendrel::gui::ui
