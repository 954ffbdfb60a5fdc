// What the instrumentation of one module refers to: the runtime's
// thread-local counters and commit routine, the metering accesses' own
// alias type, and the marks that tell the inserted code apart.
#pragma once

#include "llvm/ADT/StringRef.h"
#include "llvm/IR/IRBuilder.h"

namespace llvm {
class Constant;
class Instruction;
class IntegerType;
class LoadInst;
class MDNode;
class Module;
class StoreInst;
class Value;
}  // namespace llvm

namespace metering {

constexpr const char* commit_routine = "__commit_tls";
constexpr const char* check_routine = "__check_fuel";

// Marks on the inserted instructions, so that a reader of the emitted code
// can tell the metering apart from the program.
constexpr const char* fuel_mark = "metering.fuel";
constexpr const char* signature_mark = "metering.signature";
constexpr const char* flush_mark = "metering.flush";
constexpr const char* merged_mark = "metering.merged";
constexpr const char* at_exits_mark = "metering.at.exits";

struct Runtime {
  llvm::IntegerType* word;
  llvm::Constant* fuel;
  llvm::Constant* signature;
  llvm::FunctionCallee commit;
  llvm::MDNode* access_tag;
};

// Declares (or finds) the runtime's symbols in `module`.
Runtime declare_runtime(llvm::Module& module);

void mark(llvm::Instruction* instruction, llvm::StringRef kind);

llvm::LoadInst* load_counter(llvm::IRBuilder<>& builder, const Runtime& runtime, llvm::Constant* counter);
llvm::StoreInst* store_counter(llvm::IRBuilder<>& builder, const Runtime& runtime, llvm::Value* value,
                               llvm::Constant* counter);

}  // namespace metering
