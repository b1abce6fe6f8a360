/*
 * Shows the Tovrin Manual options dialog over an ITovrinLink. On first show it fills the combo box
 * and the custom address from readChoices, and the address is editable only while the custom entry
 * is chosen. OK stores the pick through storeChoice and closes only when that succeeds. The two
 * entry points build the same form, either run modally for the owner window or rendered to a PNG
 * file.
 */
#include "links/ui/resource_options_form.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "gui/ui/application.h"
#include "gui/ui/render.h"
#include "links/ui/labelled_combo_box.h"
#include "pendrel/message_box.h"
#include "pendrel/text.h"

namespace pendrel::links::ui {
namespace {

using gui::ui::designPixels;

QString qtText(std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
// Views the QString's UTF-16 buffer without copying; the view is valid only while the string
// lives.
std::u16string_view viewOf(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  // Top alignment keeps wrapped text starting at the top of its space.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

TResourceOptionsForm::TResourceOptionsForm(uint32_t owner, ITovrinLink* link, QWidget* parent)
    : QDialog(parent), owner_(owner), link_(link) {
  setObjectName("ResourceOptionsForm");
  setWindowTitle(tr("Tovrin Manual Options"));
  // A dialog border: no resizing, no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The form stays alive after closing until its owner destroys it.
  setAttribute(Qt::WA_DeleteOnClose, false);  // the caller owns the one showing
  buildControls();
  layOut();
  // Each change of entry re-decides whether the custom address can be edited.
  connect(cbTovrinBrowser, &QComboBox::currentIndexChanged, this, [this] { cbTovrinBrowserChange(); });
  // OK goes through bCloseClick, which accepts only after the choice is stored.
  connect(bOK, &QPushButton::clicked, this, [this] { bCloseClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TResourceOptionsForm::buildControls() {
  GroupBox1 = new QGroupBox(tr("Tovrin Manual source:"), this);
  GroupBox1->setObjectName("GroupBox1");
  Label1 = wrappedLabel(tr("If there is more than one source for the Tovrin Manual registered on your machine, "
                           "you can select the one you wish to use:"),
                        GroupBox1);
  Label1->setObjectName("Label1");
  cbTovrinBrowser = new LabelledComboBox(GroupBox1);
  cbTovrinBrowser->setObjectName("cbTovrinBrowser");
  // Known to assistive technology by the group's caption; the sentence above it describes it.
  cbTovrinBrowser->setAccessibleName(GroupBox1->title());
  cbTovrinBrowser->setAccessibleDescription(Label1->text());
  cbTovrinBrowser->view()->setAccessibleName(tr("Tovrin Manual sources"));

  gbCustom = new QGroupBox(tr("Custom source URL:"), this);
  gbCustom->setObjectName("gbCustom");
  Label2 = wrappedLabel(tr("You can also select a custom source URL for the Tovrin Manual. This will be used if "
                           "the source above is set to \"Custom\"."),
                        gbCustom);
  Label2->setObjectName("Label2");
  eCustom = new QLineEdit(gbCustom);
  eCustom->setObjectName("eCustom");
  Label3 = wrappedLabel(tr("This URL should indicate the page responsible for handling Tovrin Manual requests. "
                           "Do not include any parameters to this page."),
                        gbCustom);
  Label3->setObjectName("Label3");
  eCustom->setAccessibleName(gbCustom->title());
  eCustom->setAccessibleDescription(Label2->text() + " " + Label3->text());

  bOK = new QPushButton(tr("&OK"), this);
  bOK->setObjectName("bOK");
  bOK->setDefault(true);
  bOK->setAutoDefault(true);
  bCancel = new QPushButton(tr("&Cancel"), this);
  bCancel->setObjectName("bCancel");
  bCancel->setAutoDefault(false);  // Escape cancels (QDialog's reject)
  bOK->setAccessibleDescription(tr("Uses the chosen source and closes the dialog"));
  bCancel->setAccessibleDescription(tr("Closes the dialog without changes"));

  setTabOrder(cbTovrinBrowser, eCustom);
  setTabOrder(eCustom, bOK);
  setTabOrder(bOK, bCancel);
  cbTovrinBrowser->setFocus();
}

// The designed places, in pixels at 96 pixels per inch, become margins, spacings and minimum
// sizes of layouts, so a larger font or screen scale grows the dialog instead of clipping text.
void TResourceOptionsForm::layOut() {
  auto px = [this](int n) { return designPixels(n, this); };

  auto* top = new QVBoxLayout(GroupBox1);
  top->setContentsMargins(px(8), px(16), px(8), px(8));
  top->setSpacing(px(4));
  // Label1 keeps at least its designed height even when its text needs less.
  Label1->setMinimumHeight(px(28));
  top->addWidget(Label1);
  top->addWidget(cbTovrinBrowser);

  auto* custom = new QVBoxLayout(gbCustom);
  custom->setContentsMargins(px(8), px(16), px(8), px(8));
  custom->setSpacing(px(6));
  custom->addWidget(Label2);
  custom->addWidget(eCustom);
  custom->addWidget(Label3);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(px(13));
  for (QPushButton* b : {bOK, bCancel}) {
    b->setMinimumSize(px(75), px(23));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);

  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(px(8), px(8), px(6), px(8));
  form->setSpacing(px(12));
  form->addWidget(GroupBox1);
  form->addWidget(gbCustom);
  form->addStretch(1);
  form->addLayout(buttons);

  // Client 401 x 287, or what the font needs when that is more; not resizable.
  ensurePolished();
  const QSize designed(px(401), px(287));
  const QSize needed = layout()->totalSizeHint().expandedTo(layout()->totalMinimumSize());
  // Width is the larger of the designed 401 and the width the layout needs. Height is the larger
  // of 287 and the layout's height at the designed width. Example: if the wrapped labels need 320
  // at that width, the dialog is fixed at 401 x 320 scaled pixels; a height-for-width result of -1
  // leaves 287.
  setFixedSize(designed.expandedTo(QSize(designed.width(), layout()->totalHeightForWidth(designed.width())))
                   .expandedTo(QSize(needed.width(), 0)));
}

void TResourceOptionsForm::showEvent(QShowEvent* event) {
  // The controls are filled on the first show only. An error is reported, and the dialog still
  // opens.
  if (!shown_) {
    shown_ = true;
    try {
      FormShow();
    } catch (const std::exception& e) {
      pendrel::ui::messageBox(owner_, "Tovrin Manual Options", text::ansiToUtf8(e.what()), pendrel::ui::Icon::Stop,
                              pendrel::ui::Buttons::Ok, false);
    }
  }
  QDialog::showEvent(event);
}

void TResourceOptionsForm::FormShow() {
  const ResourceChoices choices = readChoices(*link_);
  const QSignalBlocker quiet(cbTovrinBrowser);
  cbTovrinBrowser->clear();
  for (const std::u16string& entry : choices.entries) cbTovrinBrowser->addItem(qtText(entry));
  CustomIndex = choices.customIndex;
  eCustom->setText(qtText(choices.custom));
  // An index of -1, meaning no active provider, leaves no entry selected and the address disabled.
  cbTovrinBrowser->setCurrentIndex(choices.selected);
  cbTovrinBrowserChange();
}

void TResourceOptionsForm::cbTovrinBrowserChange() {
  eCustom->setEnabled(cbTovrinBrowser->currentIndex() == CustomIndex);
}

void TResourceOptionsForm::bCloseClick() {
  try {
    // Passes the current index, the custom entry's position and the address text as typed.
    storeChoice(*link_, cbTovrinBrowser->currentIndex(), CustomIndex, viewOf(eCustom->text()));
  } catch (const std::exception& e) {
    // The dialog stays open, so the user can correct the address or cancel.
    pendrel::ui::messageBox(owner_, "Tovrin Manual Options", text::ansiToUtf8(e.what()), pendrel::ui::Icon::Stop,
                            pendrel::ui::Buttons::Ok, false);
    return;
  }
  accept();
}

void showResourceOptions(uint32_t owner, ITovrinLink* link) {
  if (!link) throw std::invalid_argument("No Tovrin link for the options dialog.");
  gui::ui::ensureApplication();
  // The unique_ptr frees the form when exec returns or anything throws.
  auto form = std::make_unique<TResourceOptionsForm>(owner, link);
  gui::ui::attachToOwner(form.get(), owner);
  form->exec();
}

void renderResourceOptions(ITovrinLink* link, const char* pngPath) {
  if (!link) throw std::invalid_argument("No Tovrin link for the options dialog.");
  gui::ui::ensureApplication();
  // Owner 0, so this form is only rendered and never attached to a host window.
  TResourceOptionsForm form(0, link);
  gui::ui::renderToPng(form, pngPath);
}

}  // namespace pendrel::links::ui
