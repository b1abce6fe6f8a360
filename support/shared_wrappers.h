// The eight registry wrappers shared across the library, open from the module's start to its stop:
// the maker's key, the host program's key, this library's key and the maker's data key, each for
// the user and for the machine. They are made on the first use after the start, so a host that
// never uses them does not pay for reading the version notes their key paths come from.
#pragma once

#include <memory>

#include "support/reg_wrap.h"

namespace pendrel::support {

struct SharedWrappers {
  TRegWrap makerUser, makerMachine;
  TRegWrap programUser, programMachine;
  TRegWrap libraryUser, libraryMachine;
  TRegWrap dataUser, dataMachine;
};

void openSharedWrappers();
void closeSharedWrappers();
// Valid between start and stop; raises std::logic_error outside them.
SharedWrappers& sharedWrappers();

}  // namespace pendrel::support
