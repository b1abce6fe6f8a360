/*
 * Builds and runs the link selection dialog over an IToolLink catalogue. On first show it restores
 * the saved placement and walks the catalogue into a sorted tree. Every item with a command also
 * gets a flat-list entry and a "data" index into commands_, scores_, titles_ and entries_, where
 * index 0 is a placeholder meaning "no command". Text in the filter hides the tree and shows the
 * list reordered by rank; clearing the filter returns to the tree, and the current selection is
 * carried across in both directions. Start passes the current command to the link, Options opens
 * the provider dialog, and each hide writes the placement back.
 */
#include "links/ui/link_select_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <span>
#include <stdexcept>

#include "base/errors.h"
#include "gui/ui/application.h"
#include "gui/ui/render.h"
#include "links/link_ranking.h"
#include "links/ui/link_icons.h"
#include "pendrel/ascii.h"
#include "pendrel/message_box.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::links::ui {
namespace {

using gui::ui::designPixels;

// Role under which each tree node and list entry keeps its data index.
constexpr int kDataRole = Qt::UserRole;
constexpr const char* kPlacementName = "Window.TLinkSelectForm";

// Copies the Bstr's UTF-16 units into a QString, taking the length from the view, so no terminator
// is needed.
QString qtText(const Bstr& b) { return QString::fromUtf16(b.view().data(), qsizetype(b.view().size())); }
// Views the QString's UTF-16 buffer as s.size() char16_t units and copies them into a
// std::u16string.
std::u16string wide(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

// Both overloads give 0 for a null item, so "nothing current" reads the same as a folder with no
// command.
int dataOf(const QTreeWidgetItem* node) { return node ? node->data(0, kDataRole).toInt() : 0; }
int dataOf(const QListWidgetItem* entry) { return entry ? entry->data(kDataRole).toInt() : 0; }

// The first node in tree order whose data is `data`.
QTreeWidgetItem* nodeWithData(QTreeWidget* tree, int data) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (dataOf(*it) == data) return *it;
  // Null when no node carries that data; nonzero data is unique, because each command gets a fresh
  // index.
  return nullptr;
}

// Looks for the saved placement under the host key, first for the current user and then for the
// machine; the first value found wins, and an empty string means nothing was stored.
std::string storedPlacement(const std::string& hostKey) {
  for (registry::Root root : {registry::Root::CurrentUser, registry::Root::LocalMachine}) {
    if (auto key = registry::Key::open(root, text::ansiToUtf8(hostKey)))
      if (auto value = key->value(kPlacementName)) return text::utf8ToAnsi(value->text());
  }
  return {};
}

// Logical dots per inch of the window's screen, or of the primary screen when the window has none
// yet, or 96 when there is no screen at all.
int screenPpi(const QWidget* w) {
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

}  // namespace

// Only builds the controls. The catalogue is read and the placement restored on first show, so
// constructing the form makes no call to the link.
TLinkSelectForm::TLinkSelectForm(int32_t flags, IToolLink* link, uint32_t ownerHandle, std::string hostKey,
                                 QWidget* parent)
    : QDialog(parent), flags_(flags), link_(link), ownerHandle_(ownerHandle), hostKey_(std::move(hostKey)) {
  setObjectName("LinkSelectForm");
  setWindowTitle(tr("Resources"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);
  buildControls();
  layOut();
}

TLinkSelectForm::~TLinkSelectForm() = default;

void TLinkSelectForm::buildControls() {
  // px(n) scales a value designed at 96 pixels per inch to this widget's screen.
  auto px = [this](int n) { return designPixels(n, this); };
  tLinks = new QTreeWidget(this);
  tLinks->setObjectName("tLinks");
  tLinks->setHeaderHidden(true);
  tLinks->setIndentation(px(20));
  tLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tLinks->setMouseTracking(true);
  // Ascending sort by title means each folder lists its children alphabetically, not in catalogue
  // order.
  tLinks->setSortingEnabled(true);
  tLinks->sortByColumn(0, Qt::AscendingOrder);
  tLinks->setIconSize(QSize(16, 16));

  lvLinks = new QListWidget(this);
  lvLinks->setObjectName("lvLinks");
  lvLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLinks->setIconSize(QSize(16, 16));
  // The list is shown only while the filter has text; eFilterChange swaps it with the tree.
  lvLinks->hide();
  tLinks->setAccessibleName(tr("Resources"));
  tLinks->setAccessibleDescription(tr("The resources by folder; Start, Enter or a double click starts the selected one"));
  lvLinks->setAccessibleName(tr("Resources ranked by the filter"));
  lvLinks->setAccessibleDescription(
      tr("Every resource, the best match for the filter text first; Start, Enter or a double click starts the "
         "selected one"));

  bStart = new QPushButton(tr("&Start"), this);
  bStart->setObjectName("bStart");
  bStart->setToolTip(tr("Click to start resource"));
  // As the default button, Start answers Enter. It stays disabled until updateStart finds a
  // startable current item.
  bStart->setDefault(true);
  bStart->setEnabled(false);
  bClose = new QPushButton(tr("&Close"), this);
  bClose->setObjectName("bClose");
  bClose->setToolTip(tr("Click to close this dialog"));
  bOptions = new QPushButton(tr("&Options..."), this);
  bOptions->setObjectName("bOptions");
  bOptions->setToolTip(tr("Click to display configurable parameters"));
  Label1 = new QLabel(tr("&Filter:"), this);
  Label1->setObjectName("Label1");
  eFilter = new QLineEdit(this);
  eFilter->setObjectName("eFilter");
  eFilter->setToolTip(tr("Enter text to filter the resource list, or clear to return to tree view"));
  Label1->setBuddy(eFilter);
  eFilter->setAccessibleName(tr("Filter"));
  // The hints are the descriptions that assistive technology reads.
  for (QWidget* w : {static_cast<QWidget*>(bStart), static_cast<QWidget*>(bClose), static_cast<QWidget*>(bOptions),
                     static_cast<QWidget*>(eFilter)})
    w->setAccessibleDescription(w->toolTip());
  setTabOrder(tLinks, lvLinks);
  setTabOrder(lvLinks, bStart);
  setTabOrder(bStart, bClose);
  setTabOrder(bClose, bOptions);
  setTabOrder(bOptions, eFilter);
  tLinks->setFocus();

  // Any change of current item in either view re-checks Start. A double click starts the item
  // through the same path as the button.
  connect(tLinks, &QTreeWidget::currentItemChanged, this, [this] { updateStart(); });
  connect(tLinks, &QTreeWidget::itemClicked, this, [this] { updateStart(); });
  connect(tLinks, &QTreeWidget::itemDoubleClicked, this, [this] { bStartClick(); });
  connect(lvLinks, &QListWidget::currentItemChanged, this, [this] { updateStart(); });
  connect(lvLinks, &QListWidget::itemDoubleClicked, this, [this] { bStartClick(); });
  connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
  // reject hides the dialog, so closing also saves the placement through hideEvent.
  connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(bOptions, &QPushButton::clicked, this, [this] { bOptionsClick(); });
  // textChanged fires for typing and for setFilterText alike, so both reach eFilterChange.
  connect(eFilter, &QLineEdit::textChanged, this, [this] { eFilterChange(); });
}

// The designed places, in pixels at 96 pixels per inch, become margins and spacings: the views
// take every change of size, the buttons keep to the bottom left and the filter to the bottom
// right, and a larger font grows the row instead of clipping it.
void TLinkSelectForm::layOut() {
  auto px = [this](int n) { return designPixels(n, this); };
  auto* filter = new QHBoxLayout;
  filter->setSpacing(px(4));
  filter->addWidget(Label1);
  eFilter->setFixedWidth(px(81));
  filter->addWidget(eFilter);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(px(2), 0, 0, 0);
  buttons->setSpacing(px(13));
  for (QPushButton* b : {bStart, bClose, bOptions}) {
    b->setMinimumSize(px(75), px(23));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  buttons->addLayout(filter);

  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(px(8), px(8), px(9), px(9));
  form->setSpacing(px(9));
  form->addWidget(tLinks, 1);
  form->addWidget(lvLinks, 1);  // one of the two is hidden, the other fills the place
  form->addLayout(buttons);

  setMinimumSize(px(396), px(200));
  resize(px(434), px(221));
}

void TLinkSelectForm::setFilterText(const QString& text) { eFilter->setText(text); }

void TLinkSelectForm::showEvent(QShowEvent* event) {
  // The guard limits restoring and filling to the first show. An error from the link or the
  // registry is reported, and the dialog still opens, possibly empty.
  if (!shown_) {
    shown_ = true;
    try {
      RestorePlacement();
      Populate();
    } catch (const std::exception& e) {
      showError(e);
    }
  }
  QDialog::showEvent(event);
}

void TLinkSelectForm::hideEvent(QHideEvent* event) {
  try {
    // The placement is saved on every hide; a failure is reported and does not stop the close.
    SavePlacement();
  } catch (const std::exception& e) {
    showError(e);
  }
  QDialog::hideEvent(event);
}

void TLinkSelectForm::showError(const std::exception& e) {
  // Shows e.what(), converted from ANSI to UTF-8, in a stop-icon message box with only an OK
  // button.
  pendrel::ui::messageBox(ownerHandle_, "Error", text::ansiToUtf8(e.what()), pendrel::ui::Icon::Stop,
                          pendrel::ui::Buttons::Ok, false);
}

void TLinkSelectForm::Populate() {
  // Updates stay off while both views are rebuilt, so filling does not repaint item by item.
  tLinks->setUpdatesEnabled(false);
  lvLinks->setUpdatesEnabled(false);
  tLinks->clear();
  lvLinks->clear();
  // Slot 0 of each parallel vector is a placeholder, so every real command's data is at least 1.
  commands_.assign(1, "(dummy)");
  scores_.assign(1, 0);
  titles_.assign(1, Bstr());
  entries_.assign(1, nullptr);
  ComPtr<IToolLinkItem> root;
  // checkStatus turns a failing status into an exception, which showEvent catches. A null root
  // leaves both views empty.
  checkStatus(link_->RootItem(root.put()));
  if (root) addChildren(*root, nullptr);
  tLinks->expandAll();
  tLinks->setUpdatesEnabled(true);
  lvLinks->setUpdatesEnabled(true);
  // After sorting, the first top-level node is the alphabetically first one. Making it current
  // lets Start reflect it at once.
  if (QTreeWidgetItem* first = tLinks->topLevelItem(0)) {
    tLinks->setCurrentItem(first);
    tLinks->scrollToItem(first, QAbstractItemView::PositionAtTop);
  }
  updateStart();
}

// Depth-first: each child becomes a node under `under`, or at top level when `under` is null, and
// its own children are added before the next sibling.
void TLinkSelectForm::addChildren(IToolLinkItem& item, QTreeWidgetItem* under) {
  int32_t count = 0;
  checkStatus(item.get_Count(&count));
  for (int32_t i = 0; i < count; ++i) {
    ComPtr<IToolLinkItem> child;
    checkStatus(item.get_SubItem(i, child.put()));
    // A null child is skipped together with everything below it.
    if (!child) continue;
    Bstr title, command;
    int32_t icon = -1;
    checkStatus(child->get_Title(title.put()));
    checkStatus(child->get_Command(command.put()));
    checkStatus(child->get_IconIndex(&icon));
    // Icon indexes outside the 26 catalogue icons, including the default -1, give no icon.
    const QIcon image = icon >= 0 && icon < 26 ? LinkIcon(icon) : QIcon();
    auto* node = under ? new QTreeWidgetItem(under) : new QTreeWidgetItem(tLinks);
    node->setText(0, qtText(title));
    node->setIcon(0, image);
    int data = 0;
    // Only items with a non-empty command get a data index and a list entry. Example: with two
    // commands already recorded, commands_.size() is 3, so this item gets data 3 and its title and
    // entry go to index 3 of titles_ and entries_.
    if (!command.view().empty()) {
      data = static_cast<int>(commands_.size());
      commands_.push_back(text::toAnsi(command.view()));
      scores_.push_back(0);
      auto* entry = new QListWidgetItem(image, qtText(title), lvLinks);
      entry->setData(kDataRole, data);
      titles_.push_back(title);
      entries_.push_back(entry);
    }
    // Folders keep data 0 and still get their children added below them.
    node->setData(0, kDataRole, data);
    addChildren(*child, node);
  }
}

bool TLinkSelectForm::CanStart(int data) const {
  // Rejects the placeholder 0, negative values and anything past the end.
  if (data <= 0 || static_cast<std::size_t>(data) >= commands_.size()) return false;
  const std::string& command = commands_[static_cast<std::size_t>(data)];
  // The kind is the text before the first comma, lowercased, then cut at the first colon. Example:
  // "Exec:notes.txt,2" becomes "exec", which may start; a command with neither separator is
  // compared whole.
  std::string kind = ascii::lowered(command.substr(0, command.find(',')));
  kind = kind.substr(0, kind.find(':'));
  return kind == "tv" || kind == "exec" || kind == "assist";
}

void TLinkSelectForm::updateStart() {
  int data = 0;
  // Whichever view is showing decides which item counts as current.
  if (!tLinks->isHidden())
    data = dataOf(tLinks->currentItem());
  else
    data = dataOf(lvLinks->currentItem());
  bStart->setEnabled(CanStart(data));
}

void TLinkSelectForm::bStartClick() {
  int data = 0;
  if (!tLinks->isHidden())
    data = dataOf(tLinks->currentItem());
  else if (!lvLinks->isHidden())
    data = dataOf(lvLinks->currentItem());
  // Only the range is checked here, not CanStart, before the command is sent.
  if (data > 0 && static_cast<std::size_t>(data) < commands_.size())
    StartCommand(commands_[static_cast<std::size_t>(data)]);
}

void TLinkSelectForm::StartCommand(const std::string& command) {
  try {
    VARIANT_BOOL started = VARIANT_FALSE;
    // The command goes back to UTF-16 for the link, together with the owner window; `started`
    // reports whether the link ran it.
    checkStatus(link_->ExecCommand(static_cast<int32_t>(ownerHandle_), Bstr(text::fromAnsi(command)).get(), &started));
    // When bit 0 of flags_ is set, a successful start closes the dialog with accept; without it
    // the dialog stays open for more starts.
    if (started && (flags_ & 1)) accept();
  } catch (const std::exception& e) {
    showError(e);
  }
}

void TLinkSelectForm::bOptionsClick() {
  try {
    // Every TovrinLink object works on the one provider list of the process, so a new one
    // customises what the link's own uses.
    ComPtr<ITovrinLink> tovrin;
    CLSID clsid = CLSID_TovrinLink;
    checkStatus(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITovrinLink, tovrin.putVoid()));
    // The options dialog is owned by this dialog's native window.
    checkStatus(tovrin->CustomiseDialog(static_cast<int32_t>(winId())));
  } catch (const std::exception& e) {
    showError(e);
  }
}

void TLinkSelectForm::eFilterChange() {
  // The filter is trimmed, so text of spaces alone counts as empty and returns to the tree.
  const std::string filter = text::trim(text::toAnsi(wide(eFilter->text())));
  if (!filter.empty()) {
    int remembered = 0;
    // The current item is read from whichever view was showing before the switch, so the selection
    // carries over to the list.
    if (!tLinks->isHidden()) {
      tLinks->hide();
      lvLinks->show();
      remembered = dataOf(tLinks->currentItem());
    } else {
      remembered = dataOf(lvLinks->currentItem());
    }
    // Created on the first non-empty filter and kept for every later one.
    if (!stringFunctions_)
      checkStatus(CoCreateInstance(CLSID_StringFunctions, nullptr, CLSCTX_INPROC_SERVER, IID_IStringFunctions,
                                   stringFunctions_.putVoid()));
    // Entry 0 of the titles and entries stands for data 0, which no list entry has.
    const Ranking ranking =
        RankLinks(*stringFunctions_, Bstr(text::fromAnsi(filter)), std::span<const Bstr>(titles_).subspan(1));
    // Ranking score i belongs to data i + 1.
    for (std::size_t i = 0; i < ranking.scores.size(); ++i) scores_[i + 1] = ranking.scores[i];
    lvLinks->setUpdatesEnabled(false);
    {
      // Blocking the list's signals keeps currentItemChanged from running updateStart mid-rebuild.
      // takeItem removes an entry without deleting it, and entries_ still holds each one for
      // re-adding in ranking order.
      const QSignalBlocker quiet(lvLinks);
      while (lvLinks->count() > 0) lvLinks->takeItem(0);
      for (std::size_t i : ranking.order) lvLinks->addItem(entries_[i + 1]);
    }
    lvLinks->setUpdatesEnabled(true);
    // When the remembered data is in the list, its entry is selected again and scrolled into view;
    // a folder (data 0) leaves no selection.
    if (remembered != 0) {
      for (int i = 0; i < lvLinks->count(); ++i)
        if (dataOf(lvLinks->item(i)) == remembered) {
          lvLinks->setCurrentRow(i);
          lvLinks->scrollToItem(lvLinks->item(i));
          break;
        }
    }
    updateStart();
  } else if (!lvLinks->isHidden()) {
    // On returning to the tree, the list's current entry selects the node with the same data.
    if (QListWidgetItem* entry = lvLinks->currentItem())
      if (QTreeWidgetItem* node = nodeWithData(tLinks, dataOf(entry))) tLinks->setCurrentItem(node);
    tLinks->show();
    lvLinks->hide();
    updateStart();
  }
}

void TLinkSelectForm::RestorePlacement() {
  // Owned by the host's window and centred on it; the designed size stays (the shared helper
  // fits a dialog to its contents, and this one opens at its designed size).
  const QSize designed = size();
  // attachToOwner sets the owner and position and may change the size. The next lines restore the
  // designed size around the same centre: if it fitted the window to 500 wide while 434 was
  // designed, the window moves right by 33.
  gui::ui::attachToOwner(this, ownerHandle_);
  const QSize fitted = size();
  resize(designed);
  move(x() + (fitted.width() - designed.width()) / 2, y() + (fitted.height() - designed.height()) / 2);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // With no screen, a 1024 x 768 desktop at the origin is assumed.
  QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
  const int ppi = screenPpi(this);
  // Sizes are kept in device-independent pixels of a 96 pixels-per-inch screen by Qt itself.
  const PlacementRect centred{x(), y(), qRound(width() * 96.0 / ppi), qRound(height() * 96.0 / ppi)};
  const std::string stored = hostKey_.empty() ? std::string() : storedPlacement(hostKey_);
  const Placement p =
      links::RestorePlacement(stored, centred, ppi, {desktop.x(), desktop.y(), desktop.width(), desktop.height()});
  setGeometry(p.rect.left, p.rect.top, p.rect.width, p.rect.height);
  // The minimised or maximised state is applied after the normal geometry has been set.
  if (p.state == WindowState::Min) setWindowState(Qt::WindowMinimized);
  if (p.state == WindowState::Max) setWindowState(Qt::WindowMaximized);
}

void TLinkSelectForm::SavePlacement() {
  // Without a host key, no placement is kept.
  if (hostKey_.empty()) return;
  const WindowState state = isMinimized() ? WindowState::Min : isMaximized() ? WindowState::Max : WindowState::Normal;
  const QRect g = geometry();
  // The geometry, the screen's pixels per inch and the state are written under the current user,
  // and the key is created when missing.
  const std::string value = FormatPlacement({g.x(), g.y(), g.width(), g.height()}, screenPpi(this), state);
  registry::Key::create(registry::Root::CurrentUser, text::ansiToUtf8(hostKey_))
      .setValue(kPlacementName, registry::Value::string(value));
}

void showLinkSelect(uint32_t owner, IToolLink* link, int32_t flags, const char* hostKey) {
  // Throws invalid_argument, which the library entry reports as a message.
  if (!link) throw std::invalid_argument("No tool link for the link selection dialog.");
  gui::ui::ensureApplication();
  // The form lives on the stack and is freed when exec returns.
  TLinkSelectForm form(flags, link, owner, hostKey ? hostKey : "");
  form.exec();
}

void renderLinkSelect(IToolLink* link, const char* filter, const char* pngPath) {
  if (!link) throw std::invalid_argument("No tool link for the link selection dialog.");
  gui::ui::ensureApplication();
  // Owner 0 and no host key, so rendering reads nothing from and writes nothing to the registry.
  TLinkSelectForm form(1, link, 0, "");
  gui::ui::renderToPng(form, pngPath, [&] {
    if (filter && *filter) form.setFilterText(QString::fromUtf8(filter));
  });
}

}  // namespace pendrel::links::ui
