#pragma once
// The files of the chart tests that start outside programs: a fresh
// directory of a test's own, and what a program wrote there.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace vesko::chart_test {

inline std::string fresh_dir(const std::string& name) {
  const std::string dir = testing::TempDir() + "/vesko-chart-" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vesko::chart_test
