// Registers the metering pass with the new pass manager: clang runs it at
// the end of the optimisation pipeline (-fpass-plugin), and opt runs it by
// name (-passes=metering) for the IR tests. The options are read when the
// pipeline is built, after the command line has been parsed.
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"
#include "metering/pass/metering_pass.h"

using namespace llvm;

extern "C" LLVM_ATTRIBUTE_WEAK PassPluginLibraryInfo llvmGetPassPluginInfo() {
  return {LLVM_PLUGIN_API_VERSION, "metering", "1", [](PassBuilder& builder) {
            builder.registerOptimizerLastEPCallback([](ModulePassManager& passes, OptimizationLevel) {
              passes.addPass(metering::MeteringPass(metering::MeteringOptions::from_command_line()));
            });
            builder.registerPipelineParsingCallback(
                [](StringRef name, ModulePassManager& passes, ArrayRef<PassBuilder::PipelineElement>) {
                  if (name != "metering") return false;
                  passes.addPass(metering::MeteringPass(metering::MeteringOptions::from_command_line()));
                  return true;
                });
          }};
}
