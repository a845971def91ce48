#pragma once
// The fixture every framework test starts from: a fresh fake kernel, a module
// that has not logged yet, and a few byte helpers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/system_log.h"
#include "tests/support/fake_kernel.h"

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fk.Reset();
    ResetSystemLogState();
  }

  // The NUL-terminated text at `offset` of `bytes` (at most to the end).
  static std::string TextAt(const fake::Bytes& bytes, size_t offset) {
    std::string text;
    for (size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i) {
      text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
  }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
};
