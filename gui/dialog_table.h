// The dialog library's entry table. The library (libpendrel-dialogs.so, Qt 6 Widgets) is loaded
// on demand by the module and by tools; this table is everything they call in it. Plain types
// only: no Qt and no exception crosses it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ITovrinLink;
struct IFindFile;
struct IToolLink;

namespace pendrel::gui {

inline constexpr uint32_t kDialogTableVersion = 1;

struct AboutContent;
struct FileDialogRequest;

struct DialogTable {
  uint32_t version;  // kDialogTableVersion
  // Shows the Tovrin Manual options modally, owned by the X11 window `owner` (0: none), working
  // on `link`. False with a UTF-8 message in `error` when it cannot be shown.
  bool (*tovrinOptions)(uint32_t owner, ITovrinLink* link, std::string* error);
  // Renders the same dialog, filled from `link` and not shown, to a PNG file.
  bool (*renderTovrinOptions)(ITovrinLink* link, const char* pngPath, std::string* error);

  // CDSupport's windows (texts UTF-8).
  // The about box, modal and owned by `owner`, filled with `content`.
  bool (*aboutBox)(uint32_t owner, const AboutContent* content, std::string* error);
  bool (*renderAboutBox)(const AboutContent* content, const char* pngPath, std::string* error);
  // The find-file test dialog: one row per token, the second column from finder->List(token +
  // "Test.dat", 0).
  bool (*findFileTest)(uint32_t owner, IFindFile* finder, const std::vector<std::string>* tokens, std::string* error);
  bool (*renderFindFileTest)(IFindFile* finder, const std::vector<std::string>* tokens, const char* pngPath,
                             std::string* error);
  // A modal open or save dialog. `chosen` is empty when the user cancels; `selectedFilter` is the
  // index of the filter pair selected when the user confirmed.
  bool (*fileDialog)(const FileDialogRequest* request, std::string* chosen, int* selectedFilter,
                     std::string* error);
  // Asks the window `window` to close, without waiting: a widget of this process gets a close
  // request, a window of another X11 client the window manager's delete request. An id that
  // names no window is ignored.
  bool (*closeWindow)(uint32_t window, std::string* error);

  // The tool links: the busy cursor on or off; catalogue icon `index` (0..25) drawn `pixels`
  // square as PNG bytes; the link selection dialog shown modally for `link` with its flags, its
  // placement kept under the user's key `hostKey` (working text); and the dialog rendered with a
  // filter typed (empty: the tree) to a PNG file.
  void (*busyCursor)(bool on);
  bool (*linkIconPng)(int index, int pixels, std::string* png, std::string* error);
  bool (*linkSelect)(uint32_t owner, IToolLink* link, int32_t flags, const char* hostKey, std::string* error);
  bool (*renderLinkSelect)(IToolLink* link, const char* filter, const char* pngPath, std::string* error);
  // A sheet of the 26 icons, each `pixels` square with its index and name, to a PNG file.
  bool (*renderLinkIcons)(int pixels, const char* pngPath, std::string* error);
};

// What the about box shows, every value already derived.
struct AboutContent {
  std::string caption, name, version, build, copyright, info;
  std::string supportUrl, webSiteUrl, trainingUrl;  // empty: its button or label is hidden
  std::string iconFile;                             // the module's icon, or empty for the logo
};

struct FileDialogRequest {
  bool save = false;
  uint32_t owner = 0;
  std::string title;
  std::string folder;  // native; empty: the dialog's own default
  std::string fileName;
  std::vector<std::pair<std::string, std::string>> filters;  // description and patterns ("*.a;*.b")
};

// The name of the library and of its one exported function, which also installs the library's
// message boxes into the runtime.
inline constexpr const char* kDialogLibraryName = "libpendrel-dialogs.so";
inline constexpr const char* kDialogTableSymbol = "PendrelDialogTable";
using DialogTableFunction = const DialogTable* (*)();

}  // namespace pendrel::gui
