// Golden files: a screen or other text kept under tests/*/golden/ and
// compared whole. ZELBOR_UPDATE_GOLDEN=1 writes the current text instead,
// for a reviewed change of what the screen should show; the test then
// reports itself skipped, so that a rewrite never passes for a check.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void ExpectGolden(const std::string& relativePath, const std::string& actual) {
  const std::string path = std::string(ZELBOR_SOURCE_DIR) + "/tests/" + relativePath;
  const char* update = std::getenv("ZELBOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    ASSERT_TRUE(out.good()) << "cannot write golden file " << path;
    GTEST_SKIP() << "rewrote golden file " << path << " instead of comparing it";
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}
