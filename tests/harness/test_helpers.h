// Small helpers that several suites share.
#pragma once

#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace pendrel::test {

// The message of the exception `f` raises, or "no error".
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// The lines of a file that another process writes, waiting up to five seconds for it to appear.
inline std::vector<std::string> waitForLines(const std::string& file) {
  for (int i = 0; i < 500 && ::access(file.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace pendrel::test
