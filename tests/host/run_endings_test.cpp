// The table of endings and the README's table of them, which a person reads
// instead: every row is there, word for word, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/run_endings.h"

namespace {

std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream stream(row.substr(1));
  for (std::string cell; std::getline(stream, cell, '|');) {
    const std::size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// The rows of the table under "## How a run ends", by their first cell.
std::map<std::string, std::vector<std::string>> readme_rows() {
  std::ifstream file(HOST_README_PATH);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const std::size_t start = readme.find("\n## How a run ends\n");
  std::map<std::string, std::vector<std::string>> rows;
  if (start == std::string::npos) return rows;
  std::istringstream section(readme.substr(start + 1));
  std::string line;
  std::getline(section, line);  // the heading
  bool in_table = false;
  while (std::getline(section, line)) {
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    const std::vector<std::string> cells = cells_of(line);
    if (cells.empty() || cells[0] == "ending" || cells[0].rfind("---", 0) == 0) continue;
    rows[cells[0]] = cells;
  }
  return rows;
}

TEST(RunEndingsReadme, ListsEveryEndingAsTheTableHasIt) {
  const auto rows = readme_rows();
  ASSERT_FALSE(rows.empty()) << "no table under '## How a run ends' in " << HOST_README_PATH;
  EXPECT_EQ(rows.size(), host::ending_table().size());
  for (const host::EndingRow& row : host::ending_table()) {
    const auto found = rows.find(std::string("`") + row.name + "`");
    ASSERT_NE(found, rows.end()) << row.name;
    const std::vector<std::string>& cells = found->second;
    ASSERT_EQ(cells.size(), 5u) << row.name;
    EXPECT_EQ(cells[1], row.statuses) << row.name;
    const std::string column = host::summary_column(row.end);
    EXPECT_EQ(cells[2], column.empty() ? "—" : column) << row.name;
    EXPECT_EQ(cells[3], row.fuel_known ? "yes" : "null") << row.name;
    EXPECT_EQ(cells[4], row.meaning) << row.name;
  }
}

// Each name leads back to its row, and the statuses satrun solve reports
// with are those of the rows.
TEST(RunEndings, NamesAndStatusesLeadBackToTheirRows) {
  for (const host::EndingRow& row : host::ending_table()) {
    ASSERT_TRUE(host::ending_named(row.name)) << row.name;
    EXPECT_EQ(&host::ending_row(*host::ending_named(row.name)), &row);
    if (row.exit_status >= 0) EXPECT_TRUE(host::reported_exit_status(row.exit_status)) << row.name;
  }
  EXPECT_FALSE(host::ending_named("stopped"));
  EXPECT_FALSE(host::reported_exit_status(2));  // bad usage: no report
  EXPECT_FALSE(host::reported_exit_status(5));  // the report could not be written
}

}  // namespace
