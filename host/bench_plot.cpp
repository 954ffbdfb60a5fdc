/*
 * Draws a bench as one SVG picture: the solve rate by clause ratio on top, then the fuel and the
 * time per run on log axes, then explanatory notes and a module legend. The runs are first reduced
 * to group summaries and distributions, and the layout is computed from those before anything is
 * drawn, because the height of the canvas depends on the legend and on the room the labels take.
 * The drawing functions share panels in pixel coordinates, and the label layout is worked out
 * twice from the same inputs, once to reserve room and once to draw.
 */
#include "host/bench_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "host/bench_figures.h"
#include "host/bench_summary.h"
#include "host/output_error.h"
#include "host/svg_canvas.h"

namespace host {
namespace {

// Modules and variable counts take colours from two separate sets, so that
// one colour never means both.
constexpr const char* module_palette[] = {"#1f77b4", "#d62728", "#17becf", "#e377c2", "#7f7f7f"};
constexpr const char* variables_palette[] = {"#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#bcbd22", "#000000"};
// The first entry is empty, which leaves the lines of the first module solid.
constexpr const char* dashes[] = {"", "7,4", "2,3", "9,3,2,3"};
constexpr const char* small = "font-size=\"11\"";
constexpr const char* grey_note = "font-size=\"11\" fill=\"#555\"";
constexpr const char* heading = "font-size=\"15\" font-weight=\"bold\"";

// The index wraps around, so a sixth module takes the colour of the first.
const char* module_colour(std::size_t index) { return module_palette[index % std::size(module_palette)]; }

// A rectangle in SVG pixels, where y grows downwards: bottom() is larger than top, and higher
// values are drawn at a smaller y.
struct Panel {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// What every panel needs to know about the bench as a whole.
struct BenchShape {
  std::vector<uint64_t> variable_counts;       // ascending
  std::map<std::size_t, std::string> modules;  // index to path
  // Modules with at least one reported run that used some fuel. The legend marks the others as
  // counting none.
  std::set<std::size_t> counting_fuel;
  bool several_modules() const { return modules.size() > 1; }
};

// Both containers for the variable counts and modules are ordered, so colours and legend rows do
// not depend on the order in which the runs finished.
BenchShape shape_of(const std::vector<BenchRun>& runs) {
  BenchShape shape;
  std::set<uint64_t> variables;
  for (const BenchRun& run : runs) {
    variables.insert(run.job.variables);
    shape.modules[run.job.module_index] = run.module;
    // A report without a fuel figure is treated like one of zero fuel.
    if (run.completed && run.report.fuel_used.value_or(0) != 0) shape.counting_fuel.insert(run.job.module_index);
  }
  shape.variable_counts.assign(variables.begin(), variables.end());
  return shape;
}

// Module indices count from 0 but are shown from 1, so index 0 reads "#1".
std::string module_tag(std::size_t index) { return "#" + std::to_string(index + 1); }

std::string series_name(uint64_t variables, std::size_t module_index, const BenchShape& shape) {
  std::string name = "n = " + grouped_digits(variables);
  if (shape.several_modules()) name += ", " + module_tag(module_index);
  return name;
}

// Solve rate against clause ratio, one line per variable count and module,
// the legend to the right of the panel.
void draw_solve_rate(SvgCanvas& svg, const Panel& panel, const std::vector<GroupSummary>& groups,
                     const BenchShape& shape) {
  svg.text(panel.left, panel.top - 14, "Solve rate against clause ratio", heading);
  std::set<uint32_t> ratio_set;
  for (const GroupSummary& group : groups) ratio_set.insert(group.ratio_milli);
  // There must be at least one group, since an empty set has no first element to read. plot_svg
  // returns before this call when there are no runs.
  double low = *ratio_set.begin() / 1000.0, high = *ratio_set.rbegin() / 1000.0;
  // With a single ratio the range is zero and x_of would divide by it. Widening puts the point in
  // the middle: 4.2 alone gives an axis from 3.95 to 4.45.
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
  // Up to ten ratios get a tick each, at their exact place. Beyond that the labels would crowd, so
  // six evenly spaced ticks are used, which need not fall on a measured ratio.
  if (ratio_set.size() <= 10) {
    for (uint32_t ratio : ratio_set) ticks.push_back(ratio / 1000.0);
  } else {
    for (int step = 0; step <= 5; ++step) ticks.push_back(low + (high - low) * step / 5);
  }
  for (double tick : ticks) {
    svg.line(x_of(tick), panel.bottom(), x_of(tick), panel.bottom() + 5, "stroke=\"#333\"");
    char label[32];
    std::snprintf(label, sizeof label, "%g", tick);
    svg.text(x_of(tick), panel.bottom() + 18, label, "text-anchor=\"middle\" font-size=\"11\"");
  }
  svg.rect(panel.left, panel.top, panel.width, panel.height, "fill=\"none\" stroke=\"#333\"");
  svg.text(panel.left + panel.width / 2, panel.bottom() + 36, "clause ratio (clauses per variable)",
           "text-anchor=\"middle\" font-size=\"12\"");
  svg.vertical_text(panel.left - 48, panel.top + panel.height / 2, "solved runs",
                    "text-anchor=\"middle\" font-size=\"12\"");

  // The pointers refer into `groups`, which outlives them. The key is the same pair that plot_svg
  // counts to reserve the height of the legend, so a change to one must be made to the other.
  std::map<std::pair<uint64_t, std::size_t>, std::vector<const GroupSummary*>> series;
  for (const GroupSummary& group : groups) series[{group.variables, group.module_index}].push_back(&group);
  const double legend_x = panel.right() + 24;
  double legend_y = panel.top + 4;
  for (const auto& [key, points] : series) {
    // The colour follows the position of the variable count in the whole bench, so the modules of
    // one count share a colour and differ by their dashes.
    const std::size_t colour_index = std::find(shape.variable_counts.begin(), shape.variable_counts.end(), key.first) -
                                     shape.variable_counts.begin();
    const std::string colour = variables_palette[colour_index % std::size(variables_palette)];
    const std::string dash = dashes[key.second % std::size(dashes)];
    const std::string stroke = "fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
                               (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"");
    std::string path;
    // The first point opens the path with M and the later ones extend it with L, in the order the
    // groups came.
    for (const GroupSummary* point : points)
      path += (path.empty() ? "M" : " L") + svg_number(x_of(point->ratio_milli / 1000.0)) + " " +
              svg_number(y_of(point->solve_rate()));
    svg.path(path, stroke);
    // A series with one ratio has a path of a single M, which draws nothing, so its circle is all
    // that shows it.
    for (const GroupSummary* point : points)
      svg.circle(x_of(point->ratio_milli / 1000.0), y_of(point->solve_rate()), 3.5, "fill=\"" + colour + "\"");
    svg.path("M" + svg_number(legend_x) + " " + svg_number(legend_y - 4) + " L" + svg_number(legend_x + 28) + " " +
                 svg_number(legend_y - 4),
             stroke);
    svg.text(legend_x + 36, legend_y, series_name(key.first, key.second, shape), "font-size=\"12\"");
    // plot_svg reserves 17 pixels per series for this legend; the two numbers have to stay equal.
    legend_y += 17;
  }
}

// A log axis over the values of `figure` in `boxes` (and a budget, for
// fuel), with a grid line and a label per decade.
struct LogScale {
  Decades decades;
  Panel panel;
  // Values under the lowest decade, zero included, are raised to it, so the logarithm is always
  // defined and they land on the bottom edge. With decades 3 to 6, a value of 100,000 is at
  // position 2 and is drawn two thirds of the way up. The division relies on the axis spanning at
  // least one decade.
  double y_of(double value) const {
    const double floor_value = std::pow(10.0, decades.low);
    const double position = std::log10(std::max(value, floor_value)) - decades.low;
    return panel.bottom() - position / (decades.high - decades.low) * panel.height;
  }
};

LogScale log_scale_for(const Panel& panel, const std::vector<RunDistribution>& boxes, std::optional<double> budget) {
  // Low starts at infinity so that the first positive value replaces it. It stays there when no
  // value is positive, and decades_spanning has to cope with that pair.
  double low = INFINITY, high = 0;
  auto take = [&](double value) {
    // Zero has no place on a log axis, so it may not set the lower end.
    if (value > 0) low = std::min(low, value);
    high = std::max(high, value);
  };
  for (const RunDistribution& box : boxes) {
    // The 10th and 90th percentiles are the outermost marks drawn for solved runs. Single runs
    // beyond them are not drawn and do not widen the axis.
    if (box.solved_spread) {
      take(box.solved_spread->p10);
      take(box.solved_spread->p90);
    }
    for (double value : box.unsolved) take(value);
    for (double value : box.cut_off) take(value);
    for (double value : box.stopped) take(value);
  }
  // The budget counts as a value too, so that its line falls within the panel even when every run
  // stayed far below it.
  if (budget) take(*budget);
  return {decades_spanning(low, high), panel};
}

void draw_log_axis(SvgCanvas& svg, const LogScale& scale, PlottedFigure figure, const std::string& axis_title) {
  const Panel& panel = scale.panel;
  // Both ends are included: decades 3 to 6 give four lines, the outer two on the edges of the
  // panel.
  for (int power = scale.decades.low; power <= scale.decades.high; ++power) {
    const double y = scale.y_of(std::pow(10.0, power));
    svg.line(panel.left, y, panel.right(), y, "stroke=\"#ddd\"");
    svg.text(panel.left - 8, y + 4, tick_text(std::pow(10.0, power), figure), "text-anchor=\"end\" font-size=\"11\"");
  }
  svg.rect(panel.left, panel.top, panel.width, panel.height, "fill=\"none\" stroke=\"#333\"");
  svg.vertical_text(panel.left - 56, panel.top + panel.height / 2, axis_title + " (log scale)",
                    "text-anchor=\"middle\" font-size=\"12\"");
}

// The spread of the solved runs as a box (quartiles), whiskers (10th to
// 90th percentile) and a thick median; beside it every run that did not
// solve, as a cross (out of fuel), a ring (ended unsolved) or a square
// (stopped), so a cut-off run never stretches the box; a stopped run whose
// figure is not known (its fuel) as a square on the panel's top edge with
// their count; above it, where there is room, solved of runs.
void draw_distribution(SvgCanvas& svg, const LogScale& scale, const RunDistribution& box, double x, double half,
                       bool with_count) {
  const std::string colour = module_colour(box.module_index);
  const std::string stroke = "stroke=\"" + colour + "\"";
  if (box.solved_spread) {
    const Spread& spread = *box.solved_spread;
    svg.line(x, scale.y_of(spread.p10), x, scale.y_of(spread.p90), stroke);
    svg.line(x - half / 2, scale.y_of(spread.p10), x + half / 2, scale.y_of(spread.p10), stroke);
    svg.line(x - half / 2, scale.y_of(spread.p90), x + half / 2, scale.y_of(spread.p90), stroke);
    // The 75th percentile is the upper edge because y grows downwards. The height is at least one
    // pixel, so a box whose quartiles coincide, as with a single solved run, remains visible.
    svg.rect(x - half, scale.y_of(spread.p75), 2 * half, std::max(1.0, scale.y_of(spread.p25) - scale.y_of(spread.p75)),
             "fill=\"" + colour + "\" fill-opacity=\"0.25\" " + stroke);
    svg.line(x - half, scale.y_of(spread.p50), x + half, scale.y_of(spread.p50), stroke + " stroke-width=\"2.5\"");
  }
  // All marks of runs that did not solve share one column to the right of the box, so runs with
  // equal values lie on top of each other.
  const double aside = x + half + 5;
  for (double value : box.unsolved) svg.circle(aside, scale.y_of(value), 3, "fill=\"none\" " + stroke);
  for (double value : box.cut_off) svg.cross(aside, scale.y_of(value), 3, colour);
  for (double value : box.stopped) svg.rect(aside - 2.5, scale.y_of(value) - 2.5, 5, 5, "fill=\"" + colour + "\"");
  // These runs have no value to place on the axis, so a single square stands for all of them, with
  // the number beside it.
  if (box.stopped_unknown > 0) {
    svg.rect(aside - 2.5, scale.panel.top + 2, 5, 5, "fill=\"" + colour + "\"");
    svg.text(aside + 5, scale.panel.top + 8, std::to_string(box.stopped_unknown),
             "font-size=\"9\" fill=\"" + colour + "\"");
  }
  // Looks for the highest mark, which is the smallest y, starting from the bottom edge in case
  // nothing was drawn. The count goes 6 pixels above it.
  double top = scale.panel.bottom();
  if (box.solved_spread) top = std::min(top, scale.y_of(box.solved_spread->p90));
  for (double value : box.unsolved) top = std::min(top, scale.y_of(value));
  for (double value : box.cut_off) top = std::min(top, scale.y_of(value));
  for (double value : box.stopped) top = std::min(top, scale.y_of(value));
  if (!with_count) return;
  // Held at least 10 pixels below the top edge, so a box that reaches the top does not push its
  // count out of the panel.
  svg.text(x, std::max(scale.panel.top + 10, top - 6), std::to_string(box.solved) + "/" + std::to_string(box.runs),
           "text-anchor=\"middle\" font-size=\"10\" fill=\"" + colour + "\"");
}

using SlotNotes = std::map<std::pair<uint64_t, uint32_t>, std::string>;

// An approximate width of a character of the 11-pixel labels.
constexpr double label_char_width = 6.0;
constexpr double label_slant_degrees = 35;

// Difficulty labels stand upright under their slots when the widest fits,
// else slanted; `depth` is the room they take below the panel.
struct SlotLabels {
  bool upright = true;
  double depth = 0;
};

// A 470-pixel panel with 3 difficulties gives about 157 pixels per slot. "n = 50, ratio 4.2" has
// 17 characters and needs 6 x 18 = 108, so it stands upright. With 5 slots of 94 pixels it is
// slanted, and its depth is 30 + 102 x sin 35°, about 89 pixels.
SlotLabels slot_labels(const std::vector<RunDistribution>& boxes, double panel_width, const SlotNotes& notes) {
  std::set<std::pair<uint64_t, uint32_t>> slots;
  std::size_t longest = 0, longest_with_note = 0;
  for (const RunDistribution& box : boxes) {
    // A set, because the modules of one difficulty share a slot and must not be counted as
    // several.
    slots.insert({box.variables, box.ratio_milli});
    const std::size_t label = difficulty_label(box.variables, box.ratio_milli).size();
    const auto note = notes.find({box.variables, box.ratio_milli});
    longest = std::max(longest, label);
    // A note adds to the depth of slanted labels only. Whether labels stand upright is decided by
    // the difficulty labels alone.
    longest_with_note = std::max({longest_with_note, label, note == notes.end() ? 0 : note->second.size()});
  }
  SlotLabels labels;
  labels.upright = slots.empty() || panel_width / static_cast<double>(slots.size()) >=
                                        label_char_width * static_cast<double>(longest + 1);
  // An upright note has its baseline 30 pixels below the panel, so 36 leaves room for both lines.
  labels.depth = labels.upright ? 36
                                : 30 + label_char_width * static_cast<double>(longest_with_note) *
                                           std::sin(label_slant_degrees * M_PI / 180);
  return labels;
}

// One slot per difficulty along the x axis, the modules side by side in it,
// and under each slot its label; with several modules also the median of
// the per-pair ratios against the first (from the pairing of the summary).
void draw_slots(SvgCanvas& svg, const LogScale& scale, const std::vector<RunDistribution>& boxes,
                const SlotNotes& slot_notes) {
  // The map orders the slots by variable count and then by ratio, whatever the order of the boxes.
  std::map<std::pair<uint64_t, uint32_t>, std::vector<const RunDistribution*>> slots;
  for (const RunDistribution& box : boxes) slots[{box.variables, box.ratio_milli}].push_back(&box);
  const Panel& panel = scale.panel;
  const double slot_width = panel.width / static_cast<double>(slots.size());
  // The arguments must be the ones plot_svg used for the depth. Otherwise the labels could come
  // out slanted where only the room for upright ones was reserved.
  const bool upright = slot_labels(boxes, panel.width, slot_notes).upright;
  std::size_t slot_index = 0;
  for (const auto& [key, members] : slots) {
    // The index is raised here already, so from this point on it counts from 1.
    const double slot_left = panel.left + slot_width * static_cast<double>(slot_index++);
    const double member_width = slot_width / static_cast<double>(members.size());
    // The box covers half of its module's share of the slot, and never more than 28 pixels.
    const double half = std::min(14.0, member_width * 0.25);
    // Centred at 0.4 of the share instead of the middle, which leaves space on the right for the
    // marks beside the box. Shares narrower than 30 pixels leave out the solved count.
    for (std::size_t i = 0; i < members.size(); ++i)
      draw_distribution(svg, scale, *members[i], slot_left + member_width * (static_cast<double>(i) + 0.4), half,
                        member_width >= 30);
    const double centre = slot_left + slot_width / 2;
    // The first slot needs no divider, as its left side is the frame of the panel.
    if (slot_index > 1) svg.line(slot_left, panel.top, slot_left, panel.bottom(), "stroke=\"#eee\"");
    const std::string label = difficulty_label(key.first, key.second);
    const auto note = slot_notes.find(key);
    if (upright) {
      svg.text(centre, panel.bottom() + 16, label, "text-anchor=\"middle\" font-size=\"11\"");
      if (note != slot_notes.end())
        svg.text(centre, panel.bottom() + 30, note->second, "text-anchor=\"middle\" " + std::string(grey_note));
    } else {
      // Slanted, the note as a second line under the label, so neither
      // runs far past the panel's left edge.
      const std::string slant = " transform=\"rotate(-" + svg_number(label_slant_degrees) + " ";
      const double y = panel.bottom() + 14;
      // The text ends at the slot's centre and is turned about that same point, so it runs down to
      // the left. Without the centre in rotate() it would turn about the origin of the picture.
      svg.text(centre, y, label,
               "text-anchor=\"end\" font-size=\"11\"" + slant + svg_number(centre) + " " + svg_number(y) + ")\"");
      if (note != slot_notes.end())
        svg.text(centre + 8, y + 10, note->second,
                 "text-anchor=\"end\" " + std::string(grey_note) + slant + svg_number(centre + 8) + " " +
                     svg_number(y + 10) + ")\"");
    }
  }
}

void draw_fuel(SvgCanvas& svg, const Panel& panel, const std::vector<BenchRun>& runs,
               const std::vector<RunDistribution>& boxes) {
  svg.text(panel.left, panel.top - 14, "Fuel used per run", heading);
  if (boxes.empty()) {
    svg.rect(panel.left, panel.top, panel.width, panel.height, "fill=\"none\" stroke=\"#333\"");
    svg.text(panel.left + panel.width / 2, panel.top + panel.height / 2,
             "no fuel was counted: the modules are not metered", "text-anchor=\"middle\" font-size=\"13\"");
    return;
  }
  // One budget line when every run had the same budget and it was a real
  // limit (the default, the largest budget, limits nothing).
  std::set<int64_t> budgets;
  // Only a run with a report tells its budget, so runs without one do not keep the line from being
  // drawn.
  for (const BenchRun& run : runs)
    if (run.completed) budgets.insert(run.report.fuel_budget);
  std::optional<double> budget;
  if (budgets.size() == 1 && *budgets.begin() > 0 && *budgets.begin() < std::numeric_limits<int64_t>::max())
    budget = static_cast<double>(*budgets.begin());
  // The budget is settled before the scale, because the scale has to reach it.
  const LogScale scale = log_scale_for(panel, boxes, budget);
  draw_log_axis(svg, scale, PlottedFigure::fuel, "fuel used");
  if (budget) {
    svg.line(panel.left, scale.y_of(*budget), panel.right(), scale.y_of(*budget),
             "stroke=\"#b00\" stroke-dasharray=\"5,4\"");
    svg.text(panel.right() - 4, scale.y_of(*budget) - 5, "budget " + tick_text(*budget, PlottedFigure::fuel),
             "text-anchor=\"end\" font-size=\"11\" fill=\"#b00\"");
  }
  // Fuel has no notes under its slots, and plot_svg likewise passes none when it reserves their
  // depth.
  draw_slots(svg, scale, boxes, {});
}

// With several modules, under each difficulty the median over runs paired
// by seed of each module's time over the first module's.
SlotNotes time_ratio_notes(const std::vector<BenchRun>& runs, const BenchShape& shape) {
  SlotNotes notes;
  if (!shape.several_modules()) return notes;
  for (const PairSummary& pair : pair_up(runs)) {
    char text[64];
    std::snprintf(text, sizeof text, "time %s/%s %.2f", module_tag(pair.module_index).c_str(), module_tag(0).c_str(),
                  pair.seconds_ratio_median);
    // Looking up a difficulty for the first time creates an empty note. With three modules the
    // later pairs are appended, as in "time #2/#1 1.05, time #3/#1 0.98".
    std::string& note = notes[{pair.variables, pair.ratio_milli}];
    note += (note.empty() ? "" : ", ") + std::string(text);
  }
  return notes;
}

void draw_time(SvgCanvas& svg, const Panel& panel, const std::vector<RunDistribution>& boxes, const SlotNotes& notes) {
  svg.text(panel.left, panel.top - 14, "Time per run", heading);
  // Time has no budget line, so the axis follows the runs alone.
  const LogScale scale = log_scale_for(panel, boxes, std::nullopt);
  draw_log_axis(svg, scale, PlottedFigure::seconds, "seconds per run");
  draw_slots(svg, scale, boxes, notes);
}

}  // namespace

std::string plot_svg(const std::vector<BenchRun>& runs) {
  const BenchShape shape = shape_of(runs);
  const std::vector<GroupSummary> groups = summarise(runs);
  std::set<std::pair<uint64_t, std::size_t>> series;
  for (const GroupSummary& group : groups) series.insert({group.variables, group.module_index});

  const double width = 1180;
  const Panel rate{80, 70, 640, 240};
  // The legend may be taller than its panel. The panel ends at 310, and 20 series need 70 + 17 x
  // 20 = 410, so everything below starts from 410.
  const double rate_bottom = std::max(rate.bottom(), rate.top + 17.0 * static_cast<double>(series.size()));
  const std::vector<RunDistribution> fuel_boxes = distributions(runs, PlottedFigure::fuel);
  const std::vector<RunDistribution> time_boxes = distributions(runs, PlottedFigure::seconds);
  const SlotNotes time_notes = time_ratio_notes(runs, shape);
  // Fuel and time side by side while their boxes have room, else each
  // across the whole width, time below fuel.
  const bool side_by_side = time_boxes.size() <= 12;
  const Panel fuel{90, rate_bottom + 90, side_by_side ? 470.0 : 1050.0, 300};
  // Measured before anything is drawn, since a time panel placed below the fuel starts under these
  // labels, and the notes start under the deeper of the two.
  const double fuel_depth = slot_labels(fuel_boxes, fuel.width, {}).depth;
  const Panel time =
      side_by_side ? Panel{670, fuel.top, 470, 300} : Panel{90, fuel.bottom() + fuel_depth + 70, 1050, 300};
  const double time_depth = slot_labels(time_boxes, time.width, time_notes).depth;
  const double notes_top =
      (side_by_side ? fuel.bottom() + std::max(fuel_depth, time_depth) : time.bottom() + time_depth) + 24;
  // Four rows of 16 pixels for the three fixed notes and the closing line, one per module, and 20
  // for the gaps. With two modules that is 116 pixels below notes_top. Another note needs the 4
  // raised.
  const double height = notes_top + 20 + 16.0 * (4 + static_cast<double>(shape.modules.size()));

  // Has to come before the panels are drawn, because the solve-rate axis reads its ends from the
  // first and last ratio.
  if (runs.empty()) {
    SvgCanvas svg(width, 120);
    svg.text(width / 2, 60, "no runs to plot", "text-anchor=\"middle\" font-size=\"15\"");
    return svg.finish();
  }
  SvgCanvas svg(width, height);
  // Asking the map for a kind of end that did not occur yields zero, so the title can test each
  // one directly and name only those that happened.
  std::map<RunEnd, std::size_t> ends;
  for (const BenchRun& run : runs) ++ends[run_end(run)];
  std::string title =
      "satrun bench: " + std::to_string(runs.size()) + " runs, " + std::to_string(ends[RunEnd::solved]) + " solved";
  if (ends[RunEnd::unsolved]) title += ", " + std::to_string(ends[RunEnd::unsolved]) + " ended unsolved";
  if (ends[RunEnd::exhausted]) title += ", " + std::to_string(ends[RunEnd::exhausted]) + " out of fuel";
  if (ends[RunEnd::stopped]) title += ", " + std::to_string(ends[RunEnd::stopped]) + " stopped";
  if (ends[RunEnd::failed]) title += ", " + std::to_string(ends[RunEnd::failed]) + " failed";
  svg.text(rate.left, 28, title, "font-size=\"17\" font-weight=\"bold\"");
  draw_solve_rate(svg, rate, groups, shape);
  draw_fuel(svg, fuel, runs, fuel_boxes);
  draw_time(svg, time, time_boxes, time_notes);

  const char* notes[] = {
      "box: the solved runs, 25th to 75th percentile; whiskers 10th to 90th; thick line: median; "
      "above it: solved/runs",
      "beside it, one mark per run that did not solve: \u00d7 out of fuel, \u25cb ended unsolved, "
      "\u25a0 stopped (time limit, signal; its fuel is not known: on the top edge, with their count)",
      "ratio: clauses per variable; n: variables",
  };
  // From here y moves down by one row per text, the module rows included, within the height
  // reserved above.
  double y = notes_top;
  for (const char* note : notes) {
    svg.text(fuel.left, y, note, grey_note);
    y += 16;
  }
  y += 6;
  for (const auto& [index, path] : shape.modules) {
    std::string note = module_tag(index) + " " + module_name(path);
    // This refers to the lines of the solve-rate panel, where colour stands for the variable count
    // and only the dashes tell the modules apart.
    if (shape.several_modules()) note += index == 0 ? " (solid lines)" : " (dashed lines)";
    if (!shape.counting_fuel.count(index)) note += ", counts no fuel";
    svg.rect(fuel.left, y - 9, 10, 10, "fill=\"" + std::string(module_colour(index)) + "\"");
    svg.text(fuel.left + 16, y, note, small);
    y += 16;
  }
  if (shape.several_modules())
    svg.text(fuel.left, y + 4,
             "time #2/#1: the median over runs paired by seed of the time of #2 divided by that of #1", grey_note);
  return svg.finish();
}

void write_plot_file(WakingFile& file, const std::vector<BenchRun>& runs) {
  file.empty_regular();
  file.stream() << plot_svg(runs);
  // The result of close() decides whether the plot counts as written; the stream is not tested
  // before that.
  if (!file.close()) throw OutputError("cannot write " + file.path());
}

// For callers that have only a path: opens the file and leaves the writing and the error to the
// overload above.
void write_plot_file(const std::string& path, const std::vector<BenchRun>& runs) {
  WakingFile file(path, false);
  write_plot_file(file, runs);
}

}  // namespace host
