#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace swtool::test {

/// A fresh, empty folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("swcore-tool-") + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
            info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

inline std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// Runs a shell command; returns its exit status and fills `output` with
/// what it printed (stdout and stderr together).
inline int runShell(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof(block), pipe)) > 0) output.append(block, got);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef SWCORE_TOOL_PATH
/// A fresh folder per test and the built `swcore` program run in it.
class ToolRunTest : public TempDirTest {
 protected:
  /// Runs `swcore ARGUMENTS` in the test's folder; its exit status, and what
  /// it printed in `output` when given.
  int swcore(const std::string& arguments, std::string* output = nullptr) {
    std::string text;
    const int code = runShell("cd '" + dir_.string() + "' && '" SWCORE_TOOL_PATH "' " + arguments, text);
    if (output != nullptr) *output = text;
    return code;
  }
  void writeScene(const std::string& name, const std::string& text) { writeText(path(name), text); }
};
#endif

/// The independent OBJ/PLY reader of the tests (Debian assimp-utils).
inline bool assimpAvailable() {
  std::string output;
  return runShell("command -v assimp", output) == 0;
}

/// The number after `label` in assimp's info report, or -1.
inline long assimpCount(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::stol(report.substr(at + label.size()));
}

}  // namespace swtool::test
