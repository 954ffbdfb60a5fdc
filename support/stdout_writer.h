// The module's line-buffered standard output writer. Text is buffered until
// a line feed, then the buffered lines go to standard output at once. The
// buffer is allocated by the first print and kept for the life of the
// process. Prints on several threads at once take no lock: a print that
// finds the writer in use by another writes its text straight through, one
// write per complete line, so whole lines never interleave.
#pragma once

#include <string_view>

namespace support {

// Appends `text` to the writer; a failed write is a fatal error.
void print_stdout(std::string_view text);

}  // namespace support
