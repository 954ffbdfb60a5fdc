// Every output that may block (standard output, standard error, a FIFO or a
// device given as a file to write) is written so that SIGINT or SIGTERM
// still ends a run whose reader has stopped reading. A plain write to a full
// pipe sleeps in the kernel, and the interruption handler, installed with
// SA_RESTART, only restarts it: the process would wait for its reader for
// ever. Here every write to a descriptor that can block is preceded by a
// poll that wakes every 100 ms to look for an interruption, and writes no
// more than PIPE_BUF bytes, which a pipe that polls writable takes without
// sleeping. Opening a FIFO that has no reader yet waits the same way.
//
// Once an interruption has been received, a write that has waited for one
// second ends: that output is given up (every later write to it fails at
// once) and the command ends with the signal's status
// (interrupted_output_signal). A reader that keeps reading, however slowly,
// gets everything. A regular file never waits for a reader and is written
// as it is.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace host {

// Puts std::cout and std::cerr on buffers that write descriptors 1 and 2 as
// above. Called once, before anything is written.
void use_waking_standard_output();

// Writes `text` to standard error in one piece, safe from any thread (the
// progress line): it bypasses std::cerr, whose tie would flush std::cout.
void write_standard_error(std::string_view text);

// The signal that ended the first blocked write (or open) of any output, or
// 0; and the name of that output ("standard output", "standard error" or a
// path).
int interrupted_output_signal();
std::string interrupted_output_name();

// The errno of a write of standard output that failed (EPIPE for a closed
// pipe, ENOSPC for a full disk), or 0.
int standard_output_error();

class WakingBuffer;

// A file opened for writing by path and written as above.
class WakingFile {
 public:
  // Opens `path` for writing, made when it is not there; `append` puts every
  // write at its end. InputError naming the file when it cannot be opened;
  // OutputError when an interruption ended the wait for a FIFO's reader.
  WakingFile(const std::string& path, bool append);
  WakingFile(const WakingFile&) = delete;
  WakingFile& operator=(const WakingFile&) = delete;
  ~WakingFile();

  std::ostream& stream() { return *stream_; }
  const std::string& path() const { return path_; }
  bool regular() const { return regular_; }
  // Empties a regular file, for a writer that replaces what it held.
  void empty_regular();
  // Writes what is buffered and closes; false when any write failed.
  bool close();

 private:
  std::string path_;
  int fd_ = -1;
  bool regular_ = false;
  std::unique_ptr<WakingBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace host
