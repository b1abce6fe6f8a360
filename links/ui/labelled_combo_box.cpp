/*
 * Gives LabelledComboBox its own accessibility interface. The interface reports the widget's name
 * as its name and the chosen entry as its value, with the pop-up list as its only child. A factory
 * hands this interface out only for LabelledComboBox objects, and it is installed once per process
 * when the first box is built.
 */
#include "links/ui/labelled_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <mutex>

namespace pendrel::links::ui {
namespace {

class LabelledComboAccessible final : public QAccessibleWidget {
 public:
  explicit LabelledComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    // The chosen entry is reported as the value, leaving the name free for the label.
    if (t == QAccessible::Value) return combo()->currentText();
    return QAccessibleWidget::text(t);  // Name: accessibleName, or the buddy label's text
  }

  // The pop-up list is the one child, as for Qt's own combo box.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    // Any index other than 0 has no child.
    return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The child is matched by its object, so an interface for anything but the pop-up view gives
    // -1.
    return child && child->object() == combo()->view() ? 0 : -1;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // The box reads as expanded exactly while its pop-up list is on screen.
    s.expanded = combo()->view()->isVisible();
    return s;
  }

  // The show-menu action is listed first, ahead of the widget's own actions.
  QStringList actionNames() const override { return QStringList(showMenuAction()) + QAccessibleWidget::actionNames(); }
  // The show-menu action toggles the list: it hides the list when visible and shows it otherwise.
  void doAction(const QString& action) override {
    if (action == showMenuAction())
      combo()->view()->isVisible() ? combo()->hidePopup() : combo()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* labelledComboFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(LabelledComboBox::staticMetaObject.className()))
    if (auto* box = qobject_cast<LabelledComboBox*>(object)) return new LabelledComboAccessible(box);
  return nullptr;
}

}  // namespace

LabelledComboBox::LabelledComboBox(QWidget* parent) : QComboBox(parent) {
  // Asked for the most derived class first, the factory answers before Qt's own.
  static std::once_flag installed;
  // Installing the factory inside call_once keeps it to one installation, however many boxes are
  // built or on whatever thread.
  std::call_once(installed, [] { QAccessible::installFactory(&labelledComboFactory); });
}

}  // namespace pendrel::links::ui
