/*
 * Estimates from its counts the bytes a challenge needs, and throws an InputError when they exceed
 * a memory bound. The checks differ in what they add up and in the bound: two compare with
 * physical memory, while refuse_unless_literals_fit also heeds the process's own limits. The sums
 * are made in double, so counts near 2^64 lose some precision instead of wrapping round to a small
 * need that would pass.
 */
#include "host/input_memory_check.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/input_error.h"

namespace host {
namespace {

std::string gibibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
  return text;
}

std::string size_text(const ChallengeSize& size) {
  return std::to_string(size.variables) + " variables and " + std::to_string(size.clauses) + " clauses";
}

}  // namespace

double host_record_bytes(const ChallengeSize& size) {
  return 24.0 * static_cast<double>(size.clauses) + 4.0 * static_cast<double>(size.literals);
}

// For 1,000,000 variables, 4,000,000 clauses and 12,000,000 literals this is 51 + 356 + 192 = 599
// million bytes, beside 144 million for the host's records.
double module_state_bytes(const ChallengeSize& size) {
  return static_cast<double>(module_bytes_per_variable) * static_cast<double>(size.variables) +
         static_cast<double>(module_bytes_per_clause) * static_cast<double>(size.clauses) +
         static_cast<double>(module_bytes_per_literal) * static_cast<double>(size.literals);
}

double machine_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // Infinity lets each `<= memory` test pass, so an unknown memory size refuses nothing by itself.
  if (pages <= 0 || page_size <= 0) return INFINITY;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

void refuse_unless_solvable(const ChallengeSize& size, const std::string& what) {
  const double records = host_record_bytes(size);
  const double state = module_state_bytes(size);
  const double memory = machine_memory_bytes();
  if (records + state <= memory) return;
  throw InputError(what + ": a challenge of " + size_text(size) + " needs about " + gibibytes(records + state) +
                   " (the module's state " + gibibytes(state) + ", " + std::to_string(module_bytes_per_variable) +
                   " bytes per variable; the host's records " + gibibytes(records) + "), more than this machine's " +
                   gibibytes(memory) + " of memory");
}

void refuse_unless_records_fit(const ChallengeSize& size, const std::string& what) {
  const double records = host_record_bytes(size);
  const double memory = machine_memory_bytes();
  if (records <= memory) return;
  throw InputError(what + ": the records of " + size_text(size) + " need about " + gibibytes(records) +
                   ", more than this machine's " + gibibytes(memory) + " of memory");
}

double usable_memory_bytes() {
  double memory = machine_memory_bytes();
  // The smallest soft limit wins; one that is unlimited or cannot be read leaves the bound as it
  // was.
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      memory = std::min(memory, static_cast<double>(limit.rlim_cur));
  }
  return memory;
}

void refuse_unless_literals_fit(const ChallengeSize& size, const std::string& what) {
  // For 2^20 literals in one clause this is 24 + 12 * 1,048,576 bytes, about 12 MiB.
  const double records = 24.0 * static_cast<double>(size.clauses) + 3 * 4.0 * static_cast<double>(size.literals);
  const double memory = usable_memory_bytes();
  if (records <= memory) return;
  throw InputError(what + ": " + std::to_string(size.literals) + " literals read so far in " +
                   std::to_string(size.clauses) + " clauses need about " + gibibytes(records) +
                   " of records, more than the " + gibibytes(memory) + " of memory this process may use");
}

}  // namespace host
