// TAboutForm: the about box of a host module. Everything it shows comes derived in an
// AboutContent; the form lays it out and runs its buttons.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/dialog_table.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pendrel::dialogs::ui {

using gui::AboutContent;

class TAboutForm final : public QDialog {
  Q_OBJECT

 public:
  TAboutForm(uint32_t owner, const AboutContent& content, QWidget* parent = nullptr);

 private:
  void buildControls(const AboutContent& content);
  void describe();
  void layOut();
  void open(const std::string& address);
  void bSystemInfoClick();

  uint32_t owner_;
  std::string supportUrl_, webSiteUrl_, trainingUrl_;

  QLabel* lbName;
  QLabel* lbVersion;
  QLabel* lbCopyright;
  QLabel* iIcon;
  QLabel* lbBuild;
  QLabel* lbWebSite;
  QLabel* Image1;
  QPushButton* bClose;
  QPlainTextEdit* Info;
  QPushButton* bSystemInfo;
  QPushButton* bTechSupport;
  QFrame* Panel1;
  QFrame* Panel2;
  QLabel* Image2;
  QPushButton* bTrain;
};

// The programs "System Info" looks for on PATH, in this order.
const std::vector<std::string>& systemInformationCandidates();
// The first of them found on PATH, or empty.
std::string findSystemInformationProgram();

void showAboutBox(uint32_t owner, const AboutContent& content);
void renderAboutBox(const AboutContent& content, const char* pngPath);

}  // namespace pendrel::dialogs::ui
