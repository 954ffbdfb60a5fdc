#include "host/bench_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/bench_summary.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/output_error.h"

namespace host {
namespace {

constexpr const char* palette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                   "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
constexpr const char* dashes[] = {"", "7,4", "2,3", "9,3,2,3"};

std::string escape_xml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    }
  }
  return escaped;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string short_count(double value) {
  char text[32];
  if (value >= 1e9) std::snprintf(text, sizeof text, "%.3gG", value / 1e9);
  else if (value >= 1e6) std::snprintf(text, sizeof text, "%.3gM", value / 1e6);
  else if (value >= 1e3) std::snprintf(text, sizeof text, "%.3gk", value / 1e3);
  else std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

struct Panel {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

class Svg {
 public:
  void line(double x1, double y1, double x2, double y2, const std::string& style) {
    out_ << "<line x1=\"" << number(x1) << "\" y1=\"" << number(y1) << "\" x2=\"" << number(x2)
         << "\" y2=\"" << number(y2) << "\" " << style << "/>\n";
  }
  void rect(double x, double y, double w, double h, const std::string& style) {
    out_ << "<rect x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\"" << number(w)
         << "\" height=\"" << number(h) << "\" " << style << "/>\n";
  }
  void circle(double x, double y, double r, const std::string& fill) {
    out_ << "<circle cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\"" << number(r)
         << "\" fill=\"" << fill << "\"/>\n";
  }
  void text(double x, double y, const std::string& content, const std::string& attributes = "") {
    out_ << "<text x=\"" << number(x) << "\" y=\"" << number(y) << "\" " << attributes << ">"
         << escape_xml(content) << "</text>\n";
  }
  void raw(const std::string& content) { out_ << content; }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string series_name(uint64_t variables, const std::string& module, bool several_modules) {
  std::string name = std::to_string(variables) + " variables";
  if (several_modules) name += " (" + module_name(module) + ")";
  return name;
}

// Solve rate against clause ratio, with the legend below the panel.
void draw_solve_rate(Svg& svg, const Panel& panel, const std::vector<GroupSummary>& groups,
                     const std::vector<uint64_t>& variable_counts, bool several_modules) {
  svg.text(panel.left, panel.top - 14, "Solve rate against clause ratio",
           "font-size=\"15\" font-weight=\"bold\"");
  std::set<uint32_t> ratio_set;
  for (const GroupSummary& group : groups) ratio_set.insert(group.ratio_milli);
  double low = *ratio_set.begin() / 1000.0, high = *ratio_set.rbegin() / 1000.0;
  if (high - low < 1e-9) {
    low -= 0.25;
    high += 0.25;
  }
  auto x_of = [&](double ratio) { return panel.left + (ratio - low) / (high - low) * panel.width; };
  auto y_of = [&](double rate) { return panel.bottom() - rate * panel.height; };

  for (int step = 0; step <= 4; ++step) {
    const double rate = step / 4.0;
    svg.line(panel.left, y_of(rate), panel.right(), y_of(rate), "stroke=\"#ddd\"");
    svg.text(panel.left - 8, y_of(rate) + 4, std::to_string(step * 25) + "%", "text-anchor=\"end\" font-size=\"11\"");
  }
  std::vector<double> ticks;
  if (ratio_set.size() <= 10) {
    for (uint32_t ratio : ratio_set) ticks.push_back(ratio / 1000.0);
  } else {
    for (int step = 0; step <= 5; ++step) ticks.push_back(low + (high - low) * step / 5);
  }
  for (double tick : ticks) {
    svg.line(x_of(tick), panel.bottom(), x_of(tick), panel.bottom() + 5, "stroke=\"#333\"");
    char label[32];
    std::snprintf(label, sizeof label, "%.3g", tick);
    svg.text(x_of(tick), panel.bottom() + 18, label, "text-anchor=\"middle\" font-size=\"11\"");
  }
  svg.rect(panel.left, panel.top, panel.width, panel.height, "fill=\"none\" stroke=\"#333\"");
  svg.text(panel.left + panel.width / 2, panel.bottom() + 36, "clauses per variable",
           "text-anchor=\"middle\" font-size=\"12\"");
  svg.text(panel.left - 48, panel.top + panel.height / 2, "solved runs",
           "text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " + number(panel.left - 48) +
               " " + number(panel.top + panel.height / 2) + ")\"");

  std::map<std::pair<uint64_t, std::size_t>, std::vector<const GroupSummary*>> series;
  for (const GroupSummary& group : groups) series[{group.variables, group.module_index}].push_back(&group);
  double legend_y = panel.bottom() + 58;
  for (const auto& [key, points] : series) {
    const std::size_t colour_index =
        std::find(variable_counts.begin(), variable_counts.end(), key.first) - variable_counts.begin();
    const std::string colour = palette[colour_index % std::size(palette)];
    const std::string dash = dashes[key.second % std::size(dashes)];
    std::string path;
    for (const GroupSummary* point : points)
      path += (path.empty() ? "M" : " L") + number(x_of(point->ratio_milli / 1000.0)) + " " +
              number(y_of(point->solve_rate()));
    svg.raw("<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
            (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"") + "/>\n");
    for (const GroupSummary* point : points)
      svg.circle(x_of(point->ratio_milli / 1000.0), y_of(point->solve_rate()), 3.5, colour);
    svg.raw("<line x1=\"" + number(panel.left) + "\" y1=\"" + number(legend_y - 4) + "\" x2=\"" +
            number(panel.left + 28) + "\" y2=\"" + number(legend_y - 4) + "\" stroke=\"" + colour +
            "\" stroke-width=\"2\"" + (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"") + "/>\n");
    svg.text(panel.left + 36, legend_y, series_name(key.first, points.front()->module, several_modules),
             "font-size=\"12\"");
    legend_y += 17;
  }
}

struct Box {
  const GroupSummary* group;
  double p10, p25, p50, p75, p90;
};

void draw_fuel_distribution(Svg& svg, const Panel& panel, const std::vector<GroupSummary>& groups,
                            const std::vector<BenchRun>& runs,
                            const std::vector<uint64_t>& variable_counts, bool several_modules) {
  svg.text(panel.left, panel.top - 14, "Fuel used per run", "font-size=\"15\" font-weight=\"bold\"");
  std::vector<Box> boxes;
  double low = INFINITY, high = 0;
  std::set<int64_t> budgets;
  for (const GroupSummary& group : groups) {
    std::vector<double> fuel;
    for (const BenchRun& run : runs)
      if (run.completed && run.job.variables == group.variables &&
          run.job.ratio_milli == group.ratio_milli && run.job.module_index == group.module_index) {
        fuel.push_back(static_cast<double>(run.report.fuel_used));
        budgets.insert(run.report.fuel_budget);
      }
    // A module that counts no fuel (an unmetered build) has no distribution
    // to show; a box at the axis floor would read as a real figure.
    if (std::all_of(fuel.begin(), fuel.end(), [](double value) { return value == 0; })) continue;
    Box box{&group, percentile(fuel, 0.1), percentile(fuel, 0.25), percentile(fuel, 0.5),
            percentile(fuel, 0.75), percentile(fuel, 0.9)};
    for (double value : fuel) {
      if (value > 0) low = std::min(low, value);
      high = std::max(high, value);
    }
    boxes.push_back(box);
  }
  svg.rect(panel.left, panel.top, panel.width, panel.height, "fill=\"none\" stroke=\"#333\"");
  if (boxes.empty()) {
    svg.text(panel.left + panel.width / 2, panel.top + panel.height / 2,
             "no fuel was counted: the module is not metered", "text-anchor=\"middle\" font-size=\"13\"");
    return;
  }
  if (budgets.size() == 1) high = std::max(high, static_cast<double>(*budgets.begin()));
  const bool logarithmic = high / low > 100;
  double axis_low, axis_high;
  if (logarithmic) {
    axis_low = std::floor(std::log10(low));
    axis_high = std::ceil(std::log10(high));
    if (axis_high <= axis_low) axis_high = axis_low + 1;
  } else {
    axis_low = 0;
    axis_high = high * 1.05;
  }
  auto y_of = [&](double value) {
    const double position = logarithmic ? (std::log10(std::max(value, std::pow(10.0, axis_low))) - axis_low)
                                        : value - axis_low;
    return panel.bottom() - position / (axis_high - axis_low) * panel.height;
  };
  if (logarithmic) {
    for (double power = axis_low; power <= axis_high; power += 1) {
      svg.line(panel.left, y_of(std::pow(10.0, power)), panel.right(), y_of(std::pow(10.0, power)),
               "stroke=\"#ddd\"");
      svg.text(panel.left - 8, y_of(std::pow(10.0, power)) + 4, short_count(std::pow(10.0, power)),
               "text-anchor=\"end\" font-size=\"11\"");
    }
  } else {
    for (int step = 0; step <= 4; ++step) {
      const double value = axis_high * step / 4;
      svg.line(panel.left, y_of(value), panel.right(), y_of(value), "stroke=\"#ddd\"");
      svg.text(panel.left - 8, y_of(value) + 4, short_count(value), "text-anchor=\"end\" font-size=\"11\"");
    }
  }
  svg.text(panel.left - 52, panel.top + panel.height / 2,
           std::string("fuel used") + (logarithmic ? " (log scale)" : ""),
           "text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " + number(panel.left - 52) +
               " " + number(panel.top + panel.height / 2) + ")\"");
  if (budgets.size() == 1) {
    const double budget = static_cast<double>(*budgets.begin());
    svg.line(panel.left, y_of(budget), panel.right(), y_of(budget), "stroke=\"#b00\" stroke-dasharray=\"5,4\"");
    svg.text(panel.right() - 4, y_of(budget) - 5, "budget " + short_count(budget),
             "text-anchor=\"end\" font-size=\"11\" fill=\"#b00\"");
  }
  const double slot = panel.width / static_cast<double>(boxes.size());
  const double half = std::min(18.0, slot * 0.3);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    const double x = panel.left + slot * (static_cast<double>(i) + 0.5);
    const std::size_t colour_index =
        std::find(variable_counts.begin(), variable_counts.end(), box.group->variables) -
        variable_counts.begin();
    const std::string colour = palette[colour_index % std::size(palette)];
    svg.line(x, y_of(box.p10), x, y_of(box.p90), "stroke=\"" + colour + "\"");
    svg.line(x - half / 2, y_of(box.p10), x + half / 2, y_of(box.p10), "stroke=\"" + colour + "\"");
    svg.line(x - half / 2, y_of(box.p90), x + half / 2, y_of(box.p90), "stroke=\"" + colour + "\"");
    svg.rect(x - half, y_of(box.p75), 2 * half, std::max(1.0, y_of(box.p25) - y_of(box.p75)),
             "fill=\"" + colour + "\" fill-opacity=\"0.25\" stroke=\"" + colour + "\"");
    svg.line(x - half, y_of(box.p50), x + half, y_of(box.p50), "stroke=\"" + colour + "\" stroke-width=\"2.5\"");
    char label[96];
    std::snprintf(label, sizeof label, "%llu @ %.3g%s", static_cast<unsigned long long>(box.group->variables),
                  box.group->ratio_milli / 1000.0,
                  several_modules ? (" #" + std::to_string(box.group->module_index + 1)).c_str() : "");
    const double label_y = panel.bottom() + 14;
    svg.text(x, label_y, label,
             "text-anchor=\"end\" font-size=\"11\" transform=\"rotate(-40 " + number(x) + " " +
                 number(label_y) + ")\"");
  }
}

}  // namespace

std::string plot_svg(const std::vector<BenchRun>& runs) {
  const std::vector<GroupSummary> groups = summarise(runs);
  std::set<uint64_t> variable_set;
  std::map<std::size_t, std::string> modules;
  std::set<std::size_t> uses_fuel;
  for (const BenchRun& run : runs) {
    variable_set.insert(run.job.variables);
    modules[run.job.module_index] = run.module;
    if (run.report.fuel_used != 0) uses_fuel.insert(run.job.module_index);
  }
  const std::vector<uint64_t> variable_counts(variable_set.begin(), variable_set.end());
  const bool several_modules = modules.size() > 1;
  std::set<std::pair<uint64_t, std::size_t>> series;
  for (const GroupSummary& group : groups) series.insert({group.variables, group.module_index});

  const Panel rate{80, 70, 440, 320};
  const Panel fuel{640, 70, 440, 320};
  const double legend_height = 58 + 17.0 * static_cast<double>(series.size());
  const double notes_top = rate.bottom() + std::max(legend_height, 100.0) + 10;
  const double height = notes_top + 50 + 16.0 * static_cast<double>(several_modules ? modules.size() : 0) + 16;

  Svg svg;
  svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1120\" height=\"" + number(height) +
          "\" viewBox=\"0 0 1120 " + number(height) + "\" font-family=\"sans-serif\">\n");
  svg.rect(0, 0, 1120, height, "fill=\"white\"");
  if (runs.empty()) {
    svg.text(560, 60, "no runs to plot", "text-anchor=\"middle\" font-size=\"15\"");
    svg.raw("</svg>\n");
    return svg.str();
  }
  std::size_t solved = 0;
  for (const BenchRun& run : runs) solved += run.report.solved;
  svg.text(rate.left, 28,
           "satrun bench: " + std::to_string(runs.size()) + " runs, " + std::to_string(solved) + " solved",
           "font-size=\"17\" font-weight=\"bold\"");
  draw_solve_rate(svg, rate, groups, variable_counts, several_modules);
  draw_fuel_distribution(svg, fuel, groups, runs, variable_counts, several_modules);
  const char* notes[] = {"boxes: 25th to 75th percentile; whiskers: 10th to 90th; thick line: median",
                         "labels: variables @ clauses per variable",
                         "a run that exhausted its budget counts with the fuel it used, at least the budget"};
  double y = notes_top;
  for (const char* note : notes) {
    svg.text(fuel.left, y, note, "font-size=\"11\" fill=\"#555\"");
    y += 15;
  }
  if (several_modules) {
    y += 6;
    for (const auto& [index, path] : modules) {
      std::string note = "#" + std::to_string(index + 1) + " " + module_name(path) +
                         (index == 0 ? " (solid lines)" : " (dashed lines)");
      if (!uses_fuel.count(index)) note += ", counts no fuel";
      svg.text(fuel.left, y, note, "font-size=\"11\" fill=\"#555\"");
      y += 16;
    }
  }
  svg.raw("</svg>\n");
  return svg.str();
}

void write_plot_file(const std::string& path, const std::vector<BenchRun>& runs) {
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  file << plot_svg(runs);
  file.close();
  if (!file) throw OutputError("cannot write " + path);
}

std::vector<BenchRun> read_bench_lines(const std::string& text, const std::string& name) {
  std::vector<BenchRun> runs;
  std::istringstream lines(text);
  std::string line;
  for (uint64_t number = 1; std::getline(lines, line); ++number) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = name + ":" + std::to_string(number);
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) throw InputError(where + ": not a JSON object");
    runs.push_back(bench_run_from_json(json, where));
  }
  return runs;
}

int run_plot(const std::string& input_path, const std::string& output_path) {
  const std::vector<BenchRun> runs =
      read_bench_lines(read_input_file(input_path), input_path == "-" ? "<stdin>" : input_path);
  write_plot_file(output_path, runs);
  return 0;
}

}  // namespace host
