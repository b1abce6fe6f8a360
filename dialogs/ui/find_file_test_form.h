// TFindFileTestForm: for every folder token of the file finder, the path it stands for on this
// machine for this user, as the finder lists "<token>Test.dat".
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

class QTreeWidget;

namespace pendrel::dialogs::ui {

class TFindFileTestForm final : public QDialog {
  Q_OBJECT

 public:
  TFindFileTestForm(uint32_t owner, IFindFile* finder, std::vector<std::string> tokens, QWidget* parent = nullptr);

  // Fills the rows; runs once, when the form is first shown. Raises the finder's error, keeping
  // the rows added before it.
  void FormShow();

  // 683 by 436 pixels as designed (the size it opens with, whatever its list holds).
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  uint32_t owner_;
  ComPtr<IFindFile> finder_;
  std::vector<std::string> tokens_;
  bool shown_ = false;
  QTreeWidget* ListView1;
};

void showFindFileTest(uint32_t owner, IFindFile* finder, const std::vector<std::string>& tokens);
void renderFindFileTest(IFindFile* finder, const std::vector<std::string>& tokens, const char* pngPath);

}  // namespace pendrel::dialogs::ui
