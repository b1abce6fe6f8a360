// TResourceOptionsForm: the Tovrin Manual options dialog, in which the user picks the provider
// or enters the base address of a custom one. It works on an ITovrinLink, which it holds while
// it lives.
#pragma once

#include <QDialog>
#include <cstdint>

#include "links/ui/resource_options.h"
#include "pendrel/com_util.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pendrel::links::ui {

class LabelledComboBox;

class TResourceOptionsForm final : public QDialog {
  Q_OBJECT

 public:
  TResourceOptionsForm(uint32_t owner, ITovrinLink* link, QWidget* parent = nullptr);

  // Fills the controls from the link; runs when the form is shown.
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildControls();
  void layOut();
  void cbTovrinBrowserChange();
  void bCloseClick();

  uint32_t owner_;
  ComPtr<ITovrinLink> link_;
  int CustomIndex = -1;
  bool shown_ = false;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  LabelledComboBox* cbTovrinBrowser;
  QGroupBox* gbCustom;
  QLabel* Label2;
  QLineEdit* eCustom;
  QLabel* Label3;
  QPushButton* bOK;
  QPushButton* bCancel;
};

// Shows the dialog modally, owned by the X11 window `owner`; it is freed when it closes.
void showResourceOptions(uint32_t owner, ITovrinLink* link);
// Fills the dialog from the link and renders it, not shown, to a PNG file.
void renderResourceOptions(ITovrinLink* link, const char* pngPath);

}  // namespace pendrel::links::ui
