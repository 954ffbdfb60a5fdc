#include <gtest/gtest.h>

#include "host/module_session.h"

TEST(ModuleExports, CountersStartAtTheirInitialValues) {
  const auto module = host::LoadedModule::open(UNMETERED_MODULE_PATH);
  const host::Counters counters = module.read_counters();
  EXPECT_EQ(counters.fuel_remaining, 10000);
  EXPECT_NE(counters.runtime_signature, 0u);
  EXPECT_EQ(counters.curr_memory_usage, 0);
}
