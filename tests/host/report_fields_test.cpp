// The tables of report figures and the readers and writers they drive: the
// JSON report and bench line read back to the same figures, competition
// output stays `c`/`s`/`v` lines, and a reader names the figure it misses.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "host/bench_run.h"
#include "host/dimacs_reader.h"
#include "host/report_fields.h"
#include "host/run_report.h"
#include "tests/host/case_name.h"

namespace {

// Every figure differs from its default, so a row that a reader skips or a
// writer mangles (a sign, a type, an absent optional) changes the result.
host::RunReport full_report() {
  host::RunReport report;
  report.result = "fuel exhausted";
  report.succeeded = false;
  report.fuel_exhausted = true;
  report.ending = "fuel_exhausted";
  report.saves = 3;
  report.solved = false;
  // The ones at indexes 0, 3 and 4 become the variables 1, 4 and 5 in the JSON solution. The
  // length of 5 is saved beside it, since a list of true variables alone cannot tell how many
  // false ones follow the last.
  report.last_assignment = std::vector<uint8_t>{1, 0, 0, 1, 1};
  report.last_save_length = 5;
  report.last_save_note = "clause 2 is not satisfied";
  report.fuel_budget = 1000;
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not fit
  // a signed 64-bit literal, so negating it would not work.
  report.fuel_remaining = -9223372036854775807 - 1;
  report.fuel_used = 9223372036854775807;
  report.runtime_signature = UINT64_MAX;
  report.curr_memory_usage = -24;
  report.total_memory_usage = 4096;
  report.max_memory_usage = 2048;
  // This and the processor time are exact binary fractions, so they survive the trip through text
  // and compare equal.
  report.seconds = 0.125;
  report.processor_seconds = 0.0625;
  report.peak_resident_bytes = 5 << 20;
  report.module_output = "\nRuntime signature: 18446744073709551615\n";
  return report;
}

// Describes a challenge read from a file, so no clause ratio is set. Its five variables agree with
// the assignment length in full_report, and its seven clauses reappear in the bench test.
host::ChallengeSource file_source() {
  host::ChallengeSource source;
  source.module_path = "/x/libnative_sat.so";
  source.seed_hex = std::string(64, 'a');
  source.cnf_path = "f.cnf";
  source.variable_count = 5;
  source.clause_count = 7;
  source.module_digest = "0123456789abcdef";
  source.input_digest = "fedcba9876543210";
  source.process_keys = std::string(128, 'b');
  source.time_limit_seconds = 2.5;
  source.hyperparameters_file = "h.json";
  source.hyperparameters_digest = "00112233aabbccdd";
  return source;
}

TEST(ReportJson, ReadsBackEveryFigure) {
  const host::RunReport report = full_report();
  const host::ChallengeSource source = file_source();
  const nlohmann::ordered_json written = host::report_json(report, source);
  host::RunReport back;
  host::ChallengeSource back_source;
  // Dumping and parsing again sends the figures through real JSON text, as a reader would get
  // them, and not through the in-memory values of the writer.
  host::report_from_json(nlohmann::json::parse(written.dump()), back, back_source);
  // Writing the read-back records again compares every written figure at once, including those
  // added to the tables later. The assignment is compared on its own below, because the JSON holds
  // it in another form.
  EXPECT_EQ(host::report_json(back, back_source), written);
  EXPECT_EQ(back.last_assignment, report.last_assignment);
  EXPECT_EQ(written["solution"], nlohmann::ordered_json::array({1, 4, 5}));
}

TEST(ReportJson, GivesEachRowItsKeyOnce) {
  // One set serves both tables because their rows land in the same flat JSON object, where a
  // shared key would make one figure overwrite the other.
  std::set<std::string> names;
  for (const auto& field : host::report_fields()) EXPECT_TRUE(names.insert(field.name).second) << field.name;
  for (const auto& field : host::challenge_fields()) EXPECT_TRUE(names.insert(field.name).second) << field.name;
  // The solution is written apart from the tables, so no row may claim its key.
  EXPECT_FALSE(names.count("solution"));
  const nlohmann::ordered_json json = host::report_json(full_report(), file_source());
  for (const auto& field : host::report_fields()) EXPECT_TRUE(json.contains(field.name)) << field.name;
}

TEST(ReportJson, LeavesOutTheChallengeFormNotGiven) {
  host::ChallengeSource generated = file_source();
  // Turns the file form into the generated form: the path goes and the ratio takes its place.
  generated.cnf_path.reset();
  generated.clause_ratio_milli = 4200;
  const nlohmann::ordered_json json = host::report_json(host::RunReport{}, generated);
  EXPECT_FALSE(json.contains("cnf"));
  EXPECT_EQ(json["ratio_milli"], 4200);
  // Absence has two forms in the report: the solution and the save length stay as null, while the
  // save note's key is left out altogether.
  EXPECT_TRUE(json["solution"].is_null());
  EXPECT_TRUE(json["last_save_length"].is_null());
  EXPECT_FALSE(json.contains("last_save_note"));
}

struct BadReport {
  const char* name;
  friend void PrintTo(const BadReport& row, std::ostream* out) { *out << row.name; }
  // Each row changes just this key, so the complaint can have no other cause.
  const char* key;       // changed in a good report
  nlohmann::json value;  // discarded() for "remove the key"
  const char* message;   // part of the reader's complaint
};

// The limits are traced from full_report: variable 6 lies one past its saved length of 5, and 1 <<
// 32 is one past the largest 32-bit unsigned value. A float is refused even when its value is
// whole, as 3.0 is.
const BadReport bad_reports[] = {
    {"required figure missing", "fuel_budget", nlohmann::json::value_t::discarded, "'fuel_budget'"},
    {"flag given as a number", "solved", 1, "boolean"},
    {"count given as text", "saves", "3", "number"},
    // Every number as its declared type and range: no float-to-integer
    // conversion, which is undefined past the range and cuts a fraction.
    {"integer beyond 64 bits", "fuel_used", 1e30, "'fuel_used': expected a whole number, got 1e+30"},
    {"fractional integer", "fuel_used", 2.5, "'fuel_used': expected a whole number, got 2.5"},
    {"integer written as a float", "fuel_budget", 3.0, "'fuel_budget': expected a whole number"},
    {"negative count", "saves", -1, "'saves': expected a whole number from 0, got -1"},
    {"fractional count", "runtime_signature", 0.5, "'runtime_signature': expected a whole number from 0"},
    {"count beyond its member", "ratio_milli", uint64_t{1} << 32, "'ratio_milli': expected a smaller whole number"},
    {"negative seconds", "seconds", -0.25, "'seconds': expected a number from 0, got -0.25"},
    {"seconds as text", "processor_seconds", "1", "'processor_seconds': expected a number from 0"},
    {"solution beyond the saved length", "solution", nlohmann::json::array({6}), "variable 6"},
};

class ReportJsonRefuses : public testing::TestWithParam<BadReport> {};

TEST_P(ReportJsonRefuses, NamingWhatIsWrong) {
  nlohmann::json json = nlohmann::json::parse(host::report_json(full_report(), file_source()).dump());
  // A discarded value cannot stand in a JSON object as data, which leaves it free to mark the rows
  // where the key is removed.
  if (GetParam().value.is_discarded())
    json.erase(GetParam().key);
  else
    json[GetParam().key] = GetParam().value;
  host::RunReport report;
  host::ChallengeSource source;
  try {
    host::report_from_json(json, report, source);
    ADD_FAILURE() << "accepted";
  } catch (const nlohmann::json::exception& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportJsonRefuses, testing::ValuesIn(bad_reports), satrun_test::CaseName());

TEST(ReportJson, ReadsAReportWrittenBeforeLaterFigures) {
  nlohmann::json json = nlohmann::json::parse(host::report_json(full_report(), file_source()).dump());
  // These keys may be missing, unlike "fuel_budget" in the table above, whose absence is an error.
  // Making one of them required would shut out older reports.
  for (const char* later :
       {"succeeded", "fuel_remaining", "processor_seconds", "peak_resident_bytes", "last_save_note"})
    json.erase(later);
  host::RunReport report;
  host::ChallengeSource source;
  host::report_from_json(json, report, source);
  // A missing figure leaves the default of the fresh record, while the figures still present are
  // read as usual.
  EXPECT_EQ(report.fuel_remaining, 0);
  EXPECT_EQ(report.processor_seconds, 0);
  EXPECT_FALSE(report.peak_resident_bytes);
  EXPECT_EQ(report.fuel_used, full_report().fuel_used);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline yields no extra empty line for a final newline, but it does keep blank lines within
  // the text, so the test below would notice one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CompetitionOutput, GivesEveryFigureAsACommentLine) {
  std::ostringstream out;
  host::write_competition_report(out, full_report(), file_source());
  std::set<std::string> commented;
  for (const std::string& line : lines_of(out.str())) {
    // The report is unsolved, so the only line allowed beside the comments is the unknown status;
    // a value line would fail here.
    ASSERT_TRUE(line.rfind("c ", 0) == 0 || line == "s UNKNOWN") << line;
    // Takes the word after "c ". In "c seconds 0.125000" the next space is at index 9, so 7
    // characters from index 2 give "seconds". With no further space the count is huge and substr
    // stops at the end of the line.
    if (line[0] == 'c') commented.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  for (const auto& field : host::report_fields()) EXPECT_TRUE(commented.count(field.name)) << field.name;
  // The newlines on both sides pin the whole line, so extra digits or a unit after the number
  // would fail.
  EXPECT_NE(out.str().find("\nc fuel_remaining -9223372036854775808\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\nc seconds 0.125000\n"), std::string::npos) << out.str();
}

// A record of its own shows the table machinery: a text of several lines,
// absent optionals and units.
struct Sample {
  std::string output;
  std::optional<int64_t> peak;
  double seconds = 0;
};

// Each row gives the key first and the label second. They differ for the last row, which shows
// which writer uses which: comment lines say "seconds", labelled lines say "time".
const host::Field<Sample> sample_fields[] = {
    {"output", "output", host::FieldSource::process, host::FieldKind::text, &Sample::output, host::Presence::defaulted},
    {"peak", "peak", host::FieldSource::process, host::FieldKind::bytes, &Sample::peak, host::Presence::nullable},
    {"seconds", "time", host::FieldSource::clock, host::FieldKind::seconds, &Sample::seconds},
};

TEST(FieldTable, SplitsAMultiLineTextIntoCommentLines) {
  std::ostringstream out;
  host::write_comment_lines(out, Sample{"\nRuntime signature: 7\r\nsecond\n", std::nullopt, 2},
                            std::span<const host::Field<Sample>>(sample_fields));
  // The leading blank line and the carriage return are dropped, the key is repeated on each line
  // of the text, and the absent peak gives no line at all.
  EXPECT_EQ(out.str(), "c output Runtime signature: 7\nc output second\nc seconds 2.000000\n");
}

TEST(FieldTable, ContinuesAMultiLineTextUnderItsLabel) {
  std::ostringstream out;
  host::write_labelled_lines(out, Sample{"\none\ntwo\n", 4096, 0.5},
                             std::span<const host::Field<Sample>>(sample_fields), 8);
  // The width of 8 pads "output" with two spaces and indents the continued line by eight. Units
  // appear in this form only, not in the comment lines.
  EXPECT_EQ(out.str(), "output  one\n        two\npeak    4096 bytes\ntime    0.500000 s\n");
}

TEST(FieldTable, WritesAnAbsentNullableAsNull) {
  nlohmann::ordered_json json;
  host::put_json_fields(json, Sample{}, std::span<const host::Field<Sample>>(sample_fields));
  EXPECT_TRUE(json.at("peak").is_null());
  // Starts with other values in place, so the test proves that reading null clears the peak and
  // that the old output does not survive.
  Sample back{"x", 1, 1};
  host::take_json_fields(nlohmann::json::parse(json.dump()), back, std::span<const host::Field<Sample>>(sample_fields));
  EXPECT_FALSE(back.peak);
  EXPECT_EQ(back.output, "");
}

TEST(BenchRunLine, CarriesTheChildsFiguresAndTheSolutionAsADigest) {
  host::BenchRun run;
  run.job = {std::string(64, 'b'), 3, 5, 4200, 1};
  run.process_keys = std::string(128, 'c');
  run.time_limit_seconds = 0.75;
  // The child's report arrives as parsed text, the same form that the report tests read back.
  host::take_child_report(nlohmann::json::parse(host::report_json(full_report(), file_source()).dump()), run);
  // Comes from the clause count in file_source, not from the job set above.
  EXPECT_EQ(run.clauses, 7u);
  // The digest is taken over the true variables in the report, so the bench line can tell
  // solutions apart without carrying them.
  EXPECT_EQ(run.solution_digest, host::solution_digest({1, 4, 5}));
  EXPECT_EQ(run.report.fuel_remaining, full_report().fuel_remaining);
  EXPECT_EQ(run.report.peak_resident_bytes, full_report().peak_resident_bytes);
  const nlohmann::ordered_json line = host::bench_run_json(run);
  EXPECT_FALSE(line.contains("solution"));
  const host::BenchRun back = host::bench_run_from_json(nlohmann::json::parse(line.dump()), "l");
  // Comparing the rewritten line with the first covers every figure that the line holds.
  EXPECT_EQ(host::bench_run_json(back), line);
}

TEST(BenchRunLine, NamesTheLineAndTheMissingFigure) {
  // A default run still writes a complete line, so the key erased next is the only thing wrong
  // with it.
  nlohmann::json line = nlohmann::json::parse(host::bench_run_json(host::BenchRun{}).dump());
  line.erase("exit_status");
  try {
    host::bench_run_from_json(line, "runs.jsonl:4");
    ADD_FAILURE() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_NE(std::string(error.what()).find("runs.jsonl:4: not a bench run line"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("'exit_status'"), std::string::npos) << error.what();
  }
}

// The README's table of fields is written by hand; every row of the tables
// must be in it, named as in the code.
template <class Record>
void expect_documented(const std::string& section, std::span<const host::Field<Record>> table) {
  // The backticks are part of the search, so `processor_seconds` in the text cannot stand in for a
  // missing `seconds`.
  for (const auto& field : table)
    EXPECT_NE(section.find(std::string("`") + field.name + "`"), std::string::npos) << field.name;
}

TEST(ReportFieldsReadme, ListsEveryFigure) {
  // The path is a macro that the build must define; the assertion below prints it if the file
  // cannot be opened.
  std::ifstream file(HOST_README_PATH);
  ASSERT_TRUE(file) << HOST_README_PATH;
  std::ostringstream text;
  text << file.rdbuf();
  // The newlines on both sides match the heading only as a full line, not a mention of it within a
  // sentence or a deeper heading.
  const std::size_t start = text.str().find("\n## Report fields\n");
  ASSERT_NE(start, std::string::npos);
  // Runs from the heading to the end of the file, not to the next heading, so a name that appears
  // in a later section also counts as documented.
  const std::string section = text.str().substr(start);
  expect_documented(section, host::report_fields());
  expect_documented(section, host::challenge_fields());
  expect_documented(section, host::bench_job_fields());
  expect_documented(section, host::bench_run_fields());
}

}  // namespace
