// The module's composition root: the class table and the start-up that runs when the shared
// object is loaded, before any host call can arrive. The steps run once, in this order, and stop
// in reverse order on unload.
#include <cstdio>
#include <exception>

#include "arith/arithmetic_ex_object.h"
#include "arith/arithmetic_object.h"
#include "arith/random.h"
#include "chem/molecular_weight_object.h"
#include "dialogs/cd_support_object.h"
#include "gui/dialog_layer.h"
#include "frame/module_info.h"
#include "frame/server.h"
#include "links/tool_link_object.h"
#include "links/tovrin_link_object.h"
#include "support/shared_wrappers.h"
#include "util/find_file_object.h"
#include "util/hash_object.h"
#include "util/string_functions_object.h"
#include "util/tag_interface_list.h"

namespace pendrel::module {
namespace {

using frame::TComServer;

// The classes, in the order they register. A class that is not built yet keeps its place in
// this order when it joins.
constexpr void (*kClassTable[])(TComServer&) = {
    chem::registerMolecularWeight,
    arith::registerArithmeticEx,
    links::registerToolLink,
    util::registerHash,
    util::registerStringFunctions,
    util::registerFindFile,
    util::registerTagInterfaceList,
    links::registerTovrinLink,
    dialogs::registerCDSupport,
    arith::registerArithmetic,
};

void startModule() {
  // Floating-point faults are detected around each computation from the status flags; the
  // host's floating-point environment is left as the host set it.
  arith::resetRandomSeed();
  auto* server = new TComServer();
  frame::setComServer(server);
  for (auto registerClass : kClassTable) {
    try {
      registerClass(*server);
    } catch (const std::exception& e) {
      // A class whose type information does not fit stays unavailable; the others work.
      std::fprintf(stderr, "Pendrel02: %s\n", e.what());
    }
  }
  try {
    support::openSharedWrappers();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Pendrel02: %s\n", e.what());
  }
  frame::libraryLock();
  // Message boxes load the dialog library when the first one is shown with a display.
  gui::offerToMessageBoxes();
}

void stopModule() {
  gui::withdrawFromMessageBoxes();
  support::closeSharedWrappers();
  delete frame::comServer();
  frame::setComServer(nullptr);
}

struct ModuleLifetime {
  ModuleLifetime() { startModule(); }
  ~ModuleLifetime() { stopModule(); }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime gModule;

}  // namespace
}  // namespace pendrel::module
