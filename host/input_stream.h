// Input files as byte streams read in pieces: a path, or standard input for
// "-". A gzip, xz or bzip2 file is recognised by its first bytes and
// decompressed as it is read, so nothing is ever unpacked to disk and a
// reader holds only the piece it is working on.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "host/input_error.h"

namespace host {

enum class Compression { none, gzip, xz, bzip2 };

// "gzip", "xz", "bzip2" or "plain".
const char* compression_name(Compression compression);

class InputStream {
 public:
  // Opens `path` ("-" is standard input); InputError naming the path when it
  // cannot be opened.
  static InputStream open(const std::string& path);
  // Bytes already in memory, decompressed the same way; `name` is how
  // errors refer to them. The bytes are read in place, so they must outlive
  // the stream.
  static InputStream from_bytes(std::string_view bytes, std::string name);

  InputStream(InputStream&&) noexcept;
  InputStream& operator=(InputStream&&) noexcept;
  ~InputStream();

  // Up to `capacity` decompressed bytes into `buffer`; 0 only at the end.
  // A read error or corrupt or truncated compressed data is an InputError
  // naming the input.
  std::size_t read(char* buffer, std::size_t capacity);

  // The path as given, or "<stdin>".
  const std::string& name() const { return name_; }
  Compression compression() const { return compression_; }

  class Decoder;

 private:
  InputStream(std::unique_ptr<Decoder> decoder, std::string name, Compression compression);
  std::unique_ptr<Decoder> decoder_;
  std::string name_;
  Compression compression_ = Compression::none;
};

// An InputStream as a std::streambuf, for readers that take a std::istream.
class InputStreamBuffer : public std::streambuf {
 public:
  explicit InputStreamBuffer(InputStream& input) : input_(input) {}

 protected:
  int_type underflow() override;

 private:
  InputStream& input_;
  char buffer_[1 << 16];
};

}  // namespace host
