// A desktop for launch tests whose default application for text files, shell scripts, programs
// and web addresses is a recording program, and that knows no other application, so no test
// ever opens a real one. GIO reads the XDG folders once per process: every test of a process
// shares the first call's desktop, and it must come before anything asks GIO (a
// RecordingDesktop environment sets it up before the first test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "harness/sandbox.h"

namespace pendrel::test {

inline void useRecordingDesktop(const std::string& recorder) {
  static const bool done = [&] {
    const std::string data = freshFolder("xdg-data"), config = freshFolder("xdg-config");
    const std::string noSystem = freshFolder("xdg-system");
    std::filesystem::create_directories(data + "/applications");
    // The system's kinds of files, without its applications.
    std::error_code ignored;
    std::filesystem::create_directory_symlink("/usr/share/mime", noSystem + "/mime", ignored);
    // Files arrive as paths, addresses as they are.
    std::ofstream(data + "/applications/pendrel-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder
        << " %f\nMimeType=text/plain;application/x-shellscript;application/x-executable;"
           "application/x-pie-executable;application/x-sharedlib;\n";
    std::ofstream(data + "/applications/pendrel-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << recorder
        << " %u\nMimeType=x-scheme-handler/http;\n";
    std::ofstream(config + "/mimeapps.list")
        << "[Default Applications]\ntext/plain=pendrel-recorder.desktop\n"
           "application/x-shellscript=pendrel-recorder.desktop\napplication/x-executable=pendrel-recorder.desktop\n"
           "application/x-pie-executable=pendrel-recorder.desktop\napplication/x-sharedlib=pendrel-recorder.desktop\n"
           "x-scheme-handler/http=pendrel-browser.desktop\n";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_DIRS", noSystem.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", noSystem.c_str(), 1);
    return true;
  }();
  (void)done;
}

class RecordingDesktop : public ::testing::Environment {
 public:
  explicit RecordingDesktop(std::string recorder) : recorder_(std::move(recorder)) {}
  void SetUp() override { useRecordingDesktop(recorder_); }

 private:
  std::string recorder_;
};

}  // namespace pendrel::test
