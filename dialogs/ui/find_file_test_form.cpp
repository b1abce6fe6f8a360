/*
 * Lists each folder token beside the path the file finder gives for "<token>Test.dat". The
 * constructor builds an empty two-column list and holds the finder through ComPtr. The rows are
 * filled by FormShow on the first showEvent, so the finder is asked only once the form is about to
 * appear, whether it runs modally or is rendered to a PNG. A finder error stops the filling and is
 * shown in a message box, and the rows added before it stay.
 */
#include "dialogs/ui/find_file_test_form.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "base/errors.h"
#include "gui/ui/application.h"
#include "gui/ui/render.h"
#include "pendrel/message_box.h"
#include "pendrel/text.h"

namespace pendrel::dialogs::ui {
namespace {

using gui::ui::attachToOwner;
using gui::ui::designPixels;
using gui::ui::ensureApplication;

// Converts UTF-16 with the explicit length, so the text ends at size() and not at a zero
// character.
QString qt(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

}  // namespace

TFindFileTestForm::TFindFileTestForm(uint32_t owner, IFindFile* finder, std::vector<std::string> tokens,
                                     QWidget* parent)
    : QDialog(parent), owner_(owner), finder_(finder), tokens_(std::move(tokens)) {
  setObjectName("FindFileTestForm");
  setWindowTitle(tr("Test FindFile codes"));
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({tr("FindFile code"), tr("Resultant path")});
  ListView1->setRootIsDecorated(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setAccessibleName(tr("Folder tokens"));
  ListView1->setAccessibleDescription(
      tr("Each folder token of the file finder with the path it stands for on this machine for this user"));
  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(0, 0, 0, 0);
  form->addWidget(ListView1);
  ListView1->setFocus();
  // Never smaller than designed: opening a dialog fits it to two thirds of a small screen otherwise.
  setMinimumSize(sizeHint());
}

// Both sides are design pixels, so at a larger screen scale the form opens larger in proportion.
QSize TFindFileTestForm::sizeHint() const { return {designPixels(683, this), designPixels(436, this)}; }

// shown_ limits filling to the first show; a form that is hidden and shown again keeps its rows
// and does not ask the finder twice.
void TFindFileTestForm::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    try {
      FormShow();
    } catch (const std::exception& e) {
      // The exception text is converted from ANSI to UTF-8 before it is shown, and it is reported
      // over the owner window.
      pendrel::ui::messageBox(owner_, "Test FindFile codes", text::ansiToUtf8(e.what()), pendrel::ui::Icon::Stop,
                              pendrel::ui::Buttons::Ok, false);
    }
  }
  QDialog::showEvent(event);
}

void TFindFileTestForm::FormShow() {
  // The columns fit their contents once, after the filling, and then stay as the user sizes them.
  struct FitColumns {
    QTreeWidget* list;
    // Fitting in a destructor means the columns are sized to the rows added so far even when
    // checkStatus throws partway through the loop.
    ~FitColumns() {
      for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
    }
  } fit{ListView1};
  for (const std::string& token : tokens_) {
    const std::u16string name = text::fromUtf8(token + "Test.dat");
    Bstr path(name), result;
    // Flags 0 asks with no options; a failing status throws out of the loop, so later tokens are
    // not listed.
    checkStatus(finder_->List(path.get(), static_cast<EFindFlags>(0), result.put()));
    ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{qt(name), qt(result.view())}));
  }
}

// A null finder throws before the application object or the form is created.
void showFindFileTest(uint32_t owner, IFindFile* finder, const std::vector<std::string>& tokens) {
  if (!finder) throw std::invalid_argument("No file finder for the test dialog.");
  ensureApplication();
  auto form = std::make_unique<TFindFileTestForm>(owner, finder, tokens);
  attachToOwner(form.get(), owner);
  form->exec();
}

void renderFindFileTest(IFindFile* finder, const std::vector<std::string>& tokens, const char* pngPath) {
  if (!finder) throw std::invalid_argument("No file finder for the test dialog.");
  ensureApplication();
  TFindFileTestForm form(0, finder, tokens);
  gui::ui::renderToPng(form, pngPath);
}

}  // namespace pendrel::dialogs::ui
