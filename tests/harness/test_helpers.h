// Small helpers that several suites share.
#pragma once

#include <pthread.h>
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

// Runs `work` on a new thread with a stack of `stackBytes` (worker pools and some C libraries
// start threads with small stacks) and waits for it. False when the thread could not start.
inline bool onThreadWithStack(std::size_t stackBytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&thread, &attributes, run, &work) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace pendrel::test
