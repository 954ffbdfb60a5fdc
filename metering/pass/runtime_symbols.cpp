#include "metering/pass/runtime_symbols.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/MDBuilder.h"
#include "llvm/IR/Module.h"

using namespace llvm;

namespace metering {
namespace {

constexpr const char* fuel_counter = "__thread_local_fuel_used";
constexpr const char* signature_counter = "__thread_local_runtime_signature";

Constant* thread_local_counter(Module& module, StringRef name) {
  IntegerType* word = Type::getInt64Ty(module.getContext());
  return module.getOrInsertGlobal(name, word, [&] {
    auto* counter = new GlobalVariable(module, word, false, GlobalValue::ExternalLinkage, nullptr, name, nullptr,
                                       GlobalValue::InitialExecTLSModel);
    counter->setVisibility(GlobalValue::HiddenVisibility);
    counter->setAlignment(Align(8));
    return counter;
  });
}

}  // namespace

Runtime declare_runtime(Module& module) {
  LLVMContext& context = module.getContext();
  Runtime runtime;
  runtime.word = Type::getInt64Ty(context);
  runtime.fuel = thread_local_counter(module, fuel_counter);
  runtime.signature = thread_local_counter(module, signature_counter);
  runtime.commit = module.getOrInsertFunction(commit_routine, FunctionType::get(Type::getVoidTy(context), false));
  if (auto* commit = dyn_cast<Function>(runtime.commit.getCallee()); commit && commit->isDeclaration())
    commit->setVisibility(GlobalValue::HiddenVisibility);
  // A scalar type of its own under the C++ root, outside "omnipotent char":
  // the optimiser and the scheduler then know that the code's byte accesses
  // never touch the counters.
  MDBuilder builder(context);
  MDNode* root = builder.createTBAARoot("Simple C++ TBAA");
  MDNode* type = builder.createTBAAScalarTypeNode("metering counter", root);
  runtime.access_tag = builder.createTBAAStructTagNode(type, type, 0);
  return runtime;
}

void mark(Instruction* instruction, StringRef kind) {
  instruction->setMetadata(kind, MDNode::get(instruction->getContext(), {}));
}

LoadInst* load_counter(IRBuilder<>& builder, const Runtime& runtime, Constant* counter) {
  LoadInst* load = builder.CreateAlignedLoad(runtime.word, counter, Align(8));
  load->setMetadata(LLVMContext::MD_tbaa, runtime.access_tag);
  return load;
}

StoreInst* store_counter(IRBuilder<>& builder, const Runtime& runtime, Value* value, Constant* counter) {
  StoreInst* store = builder.CreateAlignedStore(value, counter, Align(8));
  store->setMetadata(LLVMContext::MD_tbaa, runtime.access_tag);
  return store;
}

}  // namespace metering
