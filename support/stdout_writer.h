// The module's line-buffered standard output writer. Text is buffered until
// a line feed, then the buffered lines go to standard output at once. The
// buffer is allocated on first use and kept for the life of the process.
#pragma once

#include <string_view>

namespace support {

// Appends `text` to the writer; a failed write is a fatal error.
void print_stdout(std::string_view text);

}  // namespace support
