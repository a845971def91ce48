#pragma once
// The fixture every framework test starts from: a fresh fake kernel and a
// module that has not logged yet.

#include <gtest/gtest.h>

#include "framework/system_log.h"
#include "host/testing/fake_kernel.h"

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fk.Reset();
    ResetSystemLogState();
  }

  fake::FakeKernel& fk = fake::FakeKernel::Get();
};
