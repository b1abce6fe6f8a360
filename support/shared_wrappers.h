// The eight registry wrappers shared across the library, made when the module starts and freed
// when it stops: the maker's key, the host program's key, this library's key and the maker's
// data key, each for the user and for the machine.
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
// Valid between start and stop.
SharedWrappers& sharedWrappers();

}  // namespace pendrel::support
