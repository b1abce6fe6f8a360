// The desktop companion: a separately installed component that shows a splash screen with a
// status line and adds programs and documents to the desktop's recent lists. The library reaches
// it by class and interface id and calls it by slot; both are declared in
// dialogs/PendrelDesktop.idl, and this header gives them the names the library uses.
#pragma once

#include "pendrel/PendrelDesktop.h"

namespace pendrel::dialogs {

using ::IDesktopCompanion;
using ::IID_IDesktopCompanion;
inline constexpr CLSID CLSID_DesktopCompanion = ::CLSID_Companion;

}  // namespace pendrel::dialogs
