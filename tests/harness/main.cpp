#include <gtest/gtest.h>

#include "harness/sandbox.h"

int main(int argc, char** argv) {
  pendrel::test::sandboxFolder();  // before anything touches the registry
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
