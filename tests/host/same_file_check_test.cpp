// Outputs checked against inputs and each other: the same file however it
// is named (the same path, another spelling, a hard or symbolic link, a
// link to a file not made yet) is refused; other files pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/input_error.h"
#include "host/same_file_check.h"
#include "tests/host/case_name.h"

namespace {

struct Shared {
  const char* name;
  friend void PrintTo(const Shared& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> inputs;   // paths in the scratch folder, given as --input
  std::vector<std::string> outputs;  // given as --output, --plot
  const char* refusal;               // empty: passes
};

// The scratch folder holds lines.jsonl, other.jsonl, hard (a hard link to
// lines.jsonl), soft -> lines.jsonl, dangling -> new.svg (not made) and the
// folder sub/.
const Shared shared[] = {
    {"distinct files", {"lines.jsonl"}, {"plot.svg", "merged.jsonl"}, ""},
    {"output is the input", {"lines.jsonl"}, {"lines.jsonl"}, "--output names the same file as --input (lines.jsonl)"},
    {"another spelling", {"lines.jsonl"}, {"sub/../lines.jsonl"}, "--output names the same file as --input"},
    {"a hard link", {"lines.jsonl"}, {"hard"}, "--output names the same file as --input"},
    {"a symbolic link", {"soft"}, {"lines.jsonl"}, "--output names the same file as --input"},
    {"two outputs not made yet", {"lines.jsonl"}, {"new.svg", "./new.svg"}, "--plot names the same file as --output"},
    {"a link to an output not made yet", {}, {"new.svg", "dangling"}, "--plot names the same file as --output"},
    {"two inputs may be one file", {"lines.jsonl", "soft"}, {"other.jsonl"}, ""},
    {"standard streams are not files", {"-"}, {"-"}, ""},
};

class SameFileCheck : public testing::TestWithParam<Shared> {};

TEST_P(SameFileCheck, RefusesAnOutputThatIsAnotherFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("same-file-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "lines.jsonl") << "{}\n";
  std::ofstream(dir / "other.jsonl") << "{}\n";
  std::filesystem::create_hard_link(dir / "lines.jsonl", dir / "hard");
  std::filesystem::create_symlink("lines.jsonl", dir / "soft");
  std::filesystem::create_symlink("new.svg", dir / "dangling");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::vector<host::NamedFile> inputs, outputs;
  for (const std::string& path : GetParam().inputs) inputs.push_back({"--input", path});
  const char* output_options[] = {"--output", "--plot"};
  for (std::size_t i = 0; i < GetParam().outputs.size(); ++i)
    outputs.push_back({output_options[i], GetParam().outputs[i]});
  const std::string refusal = GetParam().refusal;
  try {
    host::refuse_shared_files(inputs, outputs);
    EXPECT_TRUE(refusal.empty()) << "passed";
  } catch (const host::InputError& error) {
    EXPECT_FALSE(refusal.empty()) << error.what();
    EXPECT_EQ(std::string(error.what()).rfind(refusal, 0), 0u) << error.what();
  }
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFileCheck, testing::ValuesIn(shared), satrun_test::CaseName());

}  // namespace
