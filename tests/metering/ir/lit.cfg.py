# The metering pass's IR tests: each .ll runs through opt with the plugin
# and is checked with FileCheck.
import os
import sys
import lit.formats

config.name = "metering-ir"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".ll"]
# Generators of large inputs, not tests.
config.excludes = ["Inputs"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = lit_config.params.get("output", config.test_source_root)

plugin = lit_config.params["plugin"]
llvm_bin = lit_config.params["llvm_bin"]
config.environment["PATH"] = os.pathsep.join([llvm_bin, config.environment.get("PATH", "")])

config.substitutions.append(("%python", sys.executable))
# A probe metered two ways runs through Inputs/run_probe.c; %reference
# meters every block where it runs, in memory, with nothing moved:
# the figures every other configuration must reproduce.
config.substitutions.append(("%clang", "clang -O1 -Wno-override-module"))
config.substitutions.append(("%run-probe", os.path.join(config.test_source_root, "Inputs", "run_probe.c")))
config.substitutions.append(("%reference", "-metering-accumulate-in-registers=false "
                             "-metering-loops-at-exits=false"))
# %meter runs the pass with its defaults, the product's options: every
# rule's file checks them under a prefix of its own (DEFAULT, or CHECK
# where the rule reads the same), beside the other forms it covers;
# %meter-opts also loads the plugin early so that opt accepts the pass's
# own options after it; %opt-with-plugin leaves the pipeline to the test.
config.substitutions.append(("%opt-with-plugin", f"opt -load-pass-plugin={plugin}"))
config.substitutions.append(("%meter-opts", f"opt -load={plugin} -load-pass-plugin={plugin} -passes=metering -S"))
config.substitutions.append(("%meter", f"opt -load-pass-plugin={plugin} -passes=metering -S"))
