#include "gui/ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <memory>

#include "gui/ui/application.h"

namespace pendrel::gui::ui {
namespace {

QString qt(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

QString nameFilterOf(const std::pair<std::string, std::string>& pair) {
  QString patterns = qt(pair.second);
  patterns.replace(';', ' ');
  return qt(pair.first) + " (" + patterns.simplified() + ")";
}

void runFileDialog(const FileDialogRequest& request, std::string& chosen, int& selectedFilter) {
  ensureApplication();
  chosen.clear();
  selectedFilter = 0;
  auto dialog = std::make_unique<QFileDialog>(nullptr, qt(request.title));
  dialog->setObjectName(request.save ? "SaveDialog" : "OpenDialog");
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  if (request.save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);  // the folder must exist; an existing file is asked about
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);  // the folder and the file must exist
  }
  QStringList filters;
  for (const auto& pair : request.filters) filters << nameFilterOf(pair);
  dialog->setNameFilters(filters);
  if (!filters.isEmpty()) dialog->selectNameFilter(filters.front());
  // A folder that does not exist here leaves the dialog in its own default folder.
  if (!request.folder.empty() && QDir(qt(request.folder)).exists()) dialog->setDirectory(qt(request.folder));
  if (!request.fileName.empty()) dialog->selectFile(qt(request.fileName));
  attachToOwner(dialog.get(), request.owner);
  if (dialog->exec() != QDialog::Accepted) return;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return;
  chosen = QDir::toNativeSeparators(files.front()).toStdString();
  // With the patterns hidden, some Qt versions answer the shown text (the description) rather
  // than the filter as it was set; either names the pair.
  const QString selected = dialog->selectedNameFilter();
  for (int i = 0; i < int(request.filters.size()); ++i) {
    if (selected == filters[i] || selected.trimmed() == qt(request.filters[i].first).trimmed()) {
      selectedFilter = i;
      break;
    }
  }
}

}  // namespace pendrel::gui::ui
