// TLinkSelectForm: the link selection dialog. The catalogue as a tree of folders and links, a
// filter box that switches to a flat list ranked by likeness to the typed text, Start, Close and
// Options. It holds the ToolLink object while it lives and keeps its placement per user.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "links/link_placement.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pendrel::links::ui {

class TLinkSelectForm final : public QDialog {
  Q_OBJECT

 public:
  // `hostKey`: the user's program key (working text) under which the placement is kept; empty
  // keeps none.
  TLinkSelectForm(int32_t flags, IToolLink* link, uint32_t ownerHandle, std::string hostKey,
                  QWidget* parent = nullptr);
  ~TLinkSelectForm() override;

  // Whether a command may be started from the dialog: kinds "tv", "exec" and "assist".
  bool CanStart(int data) const;
  const std::vector<std::string>& Commands() const { return commands_; }
  // Puts `text` into the filter box, as typing it would.
  void setFilterText(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildControls();
  void layOut();
  void Populate();
  void addChildren(IToolLinkItem& item, QTreeWidgetItem* under);
  void updateStart();
  void bStartClick();
  void StartCommand(const std::string& command);
  void bOptionsClick();
  void eFilterChange();
  void RestorePlacement();
  void SavePlacement();
  void showError(const std::exception& e);

  int32_t flags_;
  ComPtr<IToolLink> link_;
  uint32_t ownerHandle_;
  std::string hostKey_;
  ComPtr<IStringFunctions> stringFunctions_;
  std::vector<std::string> commands_;
  std::vector<int> scores_;
  // By data, like commands_: each list entry's title and the entry, in catalogue order.
  std::vector<Bstr> titles_;
  std::vector<QListWidgetItem*> entries_;
  bool shown_ = false;

  QTreeWidget* tLinks;
  QListWidget* lvLinks;
  QPushButton* bStart;
  QPushButton* bClose;
  QPushButton* bOptions;
  QLabel* Label1;
  QLineEdit* eFilter;
};

// Shows the dialog modally, owned by the X11 window `owner`; it is freed when it closes.
void showLinkSelect(uint32_t owner, IToolLink* link, int32_t flags, const char* hostKey);
// Fills the dialog from the link, types `filter` and renders it, not shown, to a PNG file.
void renderLinkSelect(IToolLink* link, const char* filter, const char* pngPath);

}  // namespace pendrel::links::ui
