// A command's output files checked against its inputs and against each
// other before anything is read or written: `bench --output x.jsonl --plot
// x.jsonl` would replace every run line with the SVG, `plot --input F
// --output F` its own input. Two paths name the same file when they lead to
// the same device and inode (links of both kinds resolved); an output that
// does not exist yet is the same as another such when their resolved
// folders and names agree.
#pragma once

#include <string>
#include <vector>

namespace host {

struct NamedFile {
  std::string option;  // "--plot", or "--module" for an input
  std::string path;    // "-" (a standard stream) is never compared
};

// InputError "--plot names the same file as --output (x.jsonl)" when an
// output names the same file as an input or an earlier output.
void refuse_shared_files(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

}  // namespace host
