// The metering pass: weaves block metering, commit points and memory
// accounting into every function of a module. It runs once, after the
// optimiser has finished, so that it meters the blocks the machine executes
// and places commits only in the functions that survived inlining.
#pragma once

#include <utility>

#include "llvm/IR/PassManager.h"
#include "metering/pass/metering_options.h"

namespace metering {

class MeteringPass : public llvm::PassInfoMixin<MeteringPass> {
 public:
  explicit MeteringPass(MeteringOptions options) : options_(std::move(options)) {}
  llvm::PreservedAnalyses run(llvm::Module& module, llvm::ModuleAnalysisManager& analyses);
  static bool isRequired() { return true; }

 private:
  MeteringOptions options_;
};

// Why `function` carries no block metering and no commit points, or null
// when it is metered.
const char* meteringExclusionReason(const llvm::Function& function);

// Places the accounting of the shared heap's counters before every call of
// the imported allocator in `function`; returns whether it changed anything.
bool accountAllocatorCalls(llvm::Function& function);

}  // namespace metering
