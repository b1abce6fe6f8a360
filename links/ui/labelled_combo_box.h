// A drop-down list that assistive technology knows by the name of what it chooses, not by the
// entry it shows: Qt's own combo box gives its chosen entry as its accessible name on Linux and
// drops the name set on it. Here the accessible name is the widget's accessibleName (the label
// it stands under) and the chosen entry is its value.
#pragma once

#include <QComboBox>

namespace pendrel::links::ui {

class LabelledComboBox final : public QComboBox {
  Q_OBJECT

 public:
  explicit LabelledComboBox(QWidget* parent = nullptr);
};

}  // namespace pendrel::links::ui
