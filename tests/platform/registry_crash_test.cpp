// Several processes write to one hive at once and one is killed mid-write: afterwards the
// store opens, passes its integrity check, and every write that reported success is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pendrel/registry.h"
#include "harness/sandbox.h"

extern char** environ;

namespace {

struct Writer {
  pid_t pid = -1;
  int out = -1;
  std::string pending;
  std::vector<long> reported;

  // Reads what the writer has reported; false at end of output.
  bool pump() {
    char buf[4096];
    ssize_t n = ::read(out, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      reported.push_back(std::stol(pending.substr(0, nl)));
      pending.erase(0, nl + 1);
    }
    return true;
  }
};

Writer start(const std::string& id, long count) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string countText = std::to_string(count);
  char* argv[] = {const_cast<char*>(REGISTRY_WRITER), const_cast<char*>(id.c_str()), countText.data(), nullptr};
  Writer w;
  EXPECT_EQ(posix_spawn(&w.pid, REGISTRY_WRITER, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  w.out = fds[0];
  return w;
}

}  // namespace

TEST(RegistryCrash, KilledWriterLeavesASoundStoreWithEveryReportedWrite) {
  using namespace pendrel::registry;
  pendrel::test::ScopedRegistry sandbox("crash");
  Key::create(Root::CurrentUser, "Crash");  // the hive exists before the writers race

  std::vector<Writer> writers;
  writers.push_back(start("victim", 0));
  for (int i = 0; i < 3; ++i) writers.push_back(start(std::to_string(i), 150));

  Writer& victim = writers[0];
  while (victim.reported.size() < 40 && victim.pump()) {
  }
  ASSERT_GE(victim.reported.size(), 40u) << "the victim stopped early";
  ASSERT_EQ(::kill(victim.pid, SIGKILL), 0);
  for (Writer& w : writers) {
    while (w.pump()) {
    }
    int status = 0;
    ::waitpid(w.pid, &status, 0);
    ::close(w.out);
    if (&w != &victim) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";
    }
  }

  EXPECT_EQ(integrityCheck(Root::CurrentUser), "ok");
  const std::string ids[] = {"victim", "0", "1", "2"};
  for (std::size_t i = 0; i < writers.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(writers[i].reported.size(), 150u);
    }
    for (long k : writers[i].reported) {
      auto key = Key::open(Root::CurrentUser, "Crash\\W" + ids[i] + "\\K" + std::to_string(k));
      ASSERT_TRUE(key) << ids[i] << " " << k;
      auto v = key->value("v");
      ASSERT_TRUE(v) << ids[i] << " " << k;
      EXPECT_EQ(v->asDword(), static_cast<uint32_t>(k));
    }
  }
}
