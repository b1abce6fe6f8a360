/*
 * Builds and runs a host module's about box from an AboutContent. The constructor copies the three
 * addresses, then buildControls creates and names every widget, describe sets the accessible texts
 * and the tab order, and layOut arranges everything at the designed size or larger. The buttons
 * and the web-site link open their addresses through the desktop, while System Info searches PATH
 * for the first executable from a fixed list of programs. showAboutBox runs the form modally over
 * an owner window, and renderAboutBox builds it with no owner and writes its image to a PNG file.
 */
#include "dialogs/ui/about_form.h"

#include <unistd.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "gui/ui/application.h"
#include "gui/ui/logo.h"
#include "gui/ui/render.h"
#include "pendrel/message_box.h"
#include "pendrel/shell.h"

namespace pendrel::dialogs::ui {
namespace {

using gui::ui::attachToOwner;
using gui::ui::designPixels;
using gui::ui::ensureApplication;
using gui::ui::logo;

// Converts with the explicit byte length, so the text ends at size() rather than at the first zero
// byte.
QString qt(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Asks the icon file for a side-by-side image at the widget's device pixel ratio, or 1.0 without a
// widget; the logo is used when there is no file name or the file yields no image.
QPixmap moduleIcon(const std::string& iconFile, int side, const QWidget* widget) {
  if (iconFile.empty()) return logo(side, widget);
  const QIcon icon(qt(iconFile));
  const QPixmap pixmap = icon.pixmap(QSize(side, side), widget ? widget->devicePixelRatioF() : 1.0);
  return pixmap.isNull() ? logo(side, widget) : pixmap;
}

// Sets the object name and returns the same label, so creating and naming fit in one expression.
QLabel* named(QLabel* label, const char* name) {
  label->setObjectName(name);
  return label;
}

// The web-site address: a link that is one stop of the tab order (Tab and Shift+Tab leave it at
// once; a plain label steps through its links first) and opens with Enter or Space, wherever
// the focus came from.
class LinkLabel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Bypasses QLabel's override, which would move the focus between the links inside the text, and
  // uses QFrame's plain widget-to-widget step instead.
  bool focusNextPrevChild(bool next) override { return QFrame::focusNextPrevChild(next); }
  // Enter, Return and Space emit the same link id that the label's text carries, so the
  // constructor's handler opens the web site just as a click does; every other key keeps QLabel's
  // handling.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: emit linkActivated(QStringLiteral("site")); return;
      default: QLabel::keyPressEvent(event);
    }
  }
};

// Not auto-default, so Enter goes to the one default button, bClose, rather than to whichever
// button holds the focus.
QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

const std::vector<std::string>& systemInformationCandidates() {
  static const std::vector<std::string> candidates = {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor",
                                                      "mate-system-monitor", "xfce4-taskmanager", "lxtask"};
  return candidates;
}

// Tries each candidate in list order against every PATH entry, so an earlier candidate in any
// folder wins over a later candidate in an earlier folder. Entries that are empty or not absolute
// are skipped; for example, PATH "/usr/bin::bin" tests only "/usr/bin/<name>". Returns empty when
// PATH is unset or no candidate is executable.
std::string findSystemInformationProgram() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string folders = path;
  for (const std::string& name : systemInformationCandidates()) {
    std::size_t start = 0;
    // The loop runs while start equals size too, so a trailing ":" yields a last, empty entry;
    // after a final entry that ends at size, start becomes size + 1 and the loop stops.
    while (start <= folders.size()) {
      std::size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string folder = folders.substr(start, end - start);
      // An empty entry would mean the current folder; a program is never taken from there.
      if (!folder.empty() && folder.front() == '/') {
        const std::string file = folder + "/" + name;
        if (::access(file.c_str(), X_OK) == 0) return file;
      }
      start = end + 1;
    }
  }
  return {};
}

// The click handlers below read these member copies, not content, which is only a reference for
// the length of this call.
TAboutForm::TAboutForm(uint32_t owner, const AboutContent& content, QWidget* parent)
    : QDialog(parent),
      owner_(owner),
      supportUrl_(content.supportUrl),
      webSiteUrl_(content.webSiteUrl),
      trainingUrl_(content.trainingUrl) {
  setObjectName("AboutForm");
  setWindowTitle(qt(content.caption));
  setWindowIcon(QIcon(moduleIcon(content.iconFile, 32, this)));
  // A tool window's border: a small title bar, no minimise or maximise.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  buildControls(content);
  layOut();
  // Connected after buildControls, which creates every widget named here; OK closes the box
  // through accept.
  connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(bTechSupport, &QPushButton::clicked, this, [this] { open(supportUrl_); });
  connect(bTrain, &QPushButton::clicked, this, [this] { open(trainingUrl_); });
  connect(lbWebSite, &QLabel::linkActivated, this, [this] { open(webSiteUrl_); });
  connect(bSystemInfo, &QPushButton::clicked, this, [this] { bSystemInfoClick(); });
}

void TAboutForm::buildControls(const AboutContent& content) {
  lbName = named(new QLabel(qt(content.name), this), "lbName");
  QFont bold = lbName->font();
  bold.setBold(true);
  // The name is 1.25 times the label's point size, so a 9 pt font becomes 11.25 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  lbName->setFont(bold);
  lbVersion = named(new QLabel(qt(content.version), this), "lbVersion");
  lbCopyright = named(new QLabel(qt(content.copyright), this), "lbCopyright");
  lbCopyright->setWordWrap(true);
  iIcon = named(new QLabel(this), "iIcon");
  // The pixmap is asked for at 32 design pixels and the label is fixed to that size, so the top
  // row does not grow with the icon file.
  iIcon->setPixmap(moduleIcon(content.iconFile, designPixels(32, this), this));
  iIcon->setFixedSize(designPixels(32, this), designPixels(32, this));
  lbBuild = named(new QLabel(qt(content.build), this), "lbBuild");
  // Blue, bold and underlined, with the hand cursor: a link that opens the web site.
  lbWebSite = named(new LinkLabel(this), "lbWebSite");
  // The href "site" is only a tag: the handler ignores the link text it is given and opens
  // webSiteUrl_. The address is HTML-escaped, so characters such as & or < show as text.
  lbWebSite->setText(QStringLiteral("<a href=\"site\" style=\"color:#0000ff; font-weight:bold;\">%1</a>")
                         .arg(qt(content.webSiteUrl).toHtmlEscaped()));
  lbWebSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lbWebSite->setCursor(Qt::PointingHandCursor);
  // Hidden when there is no address, as Tech Support and Training are below.
  lbWebSite->setVisible(!content.webSiteUrl.empty());
  lbWebSite->setFocusPolicy(Qt::StrongFocus);
  lbWebSite->setAccessibleName(qt(content.webSiteUrl));
  lbWebSite->setAccessibleDescription(tr("Opens the web site in the browser"));
  Image1 = named(new QLabel(this), "Image1");
  Image1->setPixmap(logo(designPixels(64, this), this));
  bClose = button(tr("OK"), "bClose", this);
  bClose->setDefault(true);
  Info = new QPlainTextEdit(qt(content.info), this);
  Info->setObjectName("Info");
  Info->setReadOnly(true);
  Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the lines wrap
  bSystemInfo = button(tr("&System Info..."), "bSystemInfo", this);
  bTechSupport = button(tr("&Tech Support..."), "bTechSupport", this);
  bTechSupport->setVisible(!content.supportUrl.empty());
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::HLine);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setFixedHeight(3);
  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  // Image2 is a child of Panel2, so layOut can place it with the panel at the foot of the button
  // column.
  Image2 = named(new QLabel(Panel2), "Image2");
  Image2->setPixmap(logo(designPixels(96, this), this));
  bTrain = button(tr("T&raining..."), "bTrain", this);
  bTrain->setVisible(!content.trainingUrl.empty());
  describe();
}

// Names and descriptions for assistive technology, and the keyboard's way through the box: it
// opens on OK, and Tab goes on in the order of the controls.
void TAboutForm::describe() {
  iIcon->setAccessibleName(tr("Module icon"));
  Image1->setAccessibleName(tr("Logo"));
  Image2->setAccessibleName(tr("Logo"));
  bClose->setAccessibleDescription(tr("Closes the about box"));
  Info->setAccessibleName(tr("Information"));
  Info->setAccessibleDescription(
      tr("The module's description, legal notices, the user, the compile date and the installed products"));
  // Tab leaves the read-only text instead of being typed into it, so the tab order set below also
  // passes through Info.
  Info->setTabChangesFocus(true);
  bSystemInfo->setAccessibleDescription(tr("Starts the system information program"));
  bTechSupport->setAccessibleDescription(tr("Opens the technical support page in the browser"));
  bTrain->setAccessibleDescription(tr("Opens the training page in the browser"));
  QWidget* order[] = {lbWebSite, bClose, Info, bSystemInfo, bTechSupport, bTrain};
  // Links each widget to the next, giving lbWebSite, bClose, Info, bSystemInfo, bTechSupport,
  // bTrain.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  bClose->setFocus();
}

// Designed in pixels at 96 pixels per inch; a larger font or screen scale grows the box.
void TAboutForm::layOut() {
  auto px = [this](int n) { return designPixels(n, this); };
  auto* texts = new QVBoxLayout;
  texts->setSpacing(px(2));
  for (QWidget* w : {static_cast<QWidget*>(lbName), static_cast<QWidget*>(lbVersion),
                     static_cast<QWidget*>(lbCopyright), static_cast<QWidget*>(lbBuild),
                     static_cast<QWidget*>(lbWebSite)})
    texts->addWidget(w);
  // The stretch keeps the texts at the top when Image1 or the icon makes the row taller.
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(px(12));
  top->addWidget(iIcon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  top->addWidget(Image1, 0, Qt::AlignTop);

  auto* panel = new QVBoxLayout(Panel2);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(Image2, 0, Qt::AlignHCenter | Qt::AlignBottom);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(px(6));
  // Every button is at least 105 by 25 design pixels; the stretch after them pushes Panel2 and its
  // logo to the bottom of the column.
  for (QPushButton* b : {bClose, bSystemInfo, bTechSupport, bTrain}) {
    b->setMinimumSize(px(105), px(25));
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  buttons->addWidget(Panel2);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(px(12));
  middle->addWidget(Info, 1);
  middle->addLayout(buttons);

  auto* form = new QVBoxLayout(this);
  form->setContentsMargins(px(12), px(12), px(12), px(12));
  form->setSpacing(px(10));
  form->addLayout(top);
  form->addWidget(Panel1);
  form->addLayout(middle, 1);
  // Polishes first, so the style and fonts are settled before the layout's minimum size is
  // measured.
  ensurePolished();
  const QSize designed(px(549), px(402));
  // Takes the larger of design and minimum in each direction separately: a minimum of 600 by 380
  // against a design of 549 by 402 gives 600 by 402.
  setFixedSize(designed.expandedTo(layout()->totalMinimumSize()));
}

void TAboutForm::open(const std::string& address) {
  // An address is shown by the desktop, never run; its answer is not examined: an address that
  // does not open gives no message.
  if (!address.empty()) pendrel::shellOpenDocument(address);
}

// With no program found, the message box sits over the owner window and carries the form's title;
// otherwise the program starts with no arguments.
void TAboutForm::bSystemInfoClick() {
  const std::string program = findSystemInformationProgram();
  if (program.empty()) {
    pendrel::ui::messageBox(owner_, windowTitle().toStdString(),
                            "Can't find system information program.", pendrel::ui::Icon::Information,
                            pendrel::ui::Buttons::Ok, false);
    return;
  }
  pendrel::shellOpen(program, "", "");
}

// The application object must exist before any widget is made; exec blocks until the box closes,
// and the unique_ptr then deletes the form.
void showAboutBox(uint32_t owner, const AboutContent& content) {
  ensureApplication();
  auto form = std::make_unique<TAboutForm>(owner, content);
  attachToOwner(form.get(), owner);
  form->exec();
}

// Owner 0 builds the form without an owner window; it is drawn to the PNG file and never run.
void renderAboutBox(const AboutContent& content, const char* pngPath) {
  ensureApplication();
  TAboutForm form(0, content);
  gui::ui::renderToPng(form, pngPath);
}

}  // namespace pendrel::dialogs::ui
