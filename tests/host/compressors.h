// The compression libraries' own encoders, to make compressed inputs from
// plain ones in tests instead of keeping binary files.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace satrun_test {

inline std::string gzip(const std::string& text) {
  z_stream stream{};
  // Window bits 15 ask for the largest window, and the added 16 makes zlib write a gzip header and
  // trailer instead of its own.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Asked for after the initialization, because the bound depends on the stream's settings. The
  // buffer must hold everything, since deflate is called once.
  std::string out(deflateBound(&stream, text.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // With Z_FINISH, any result but Z_STREAM_END means the output is incomplete.
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string xz(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  // The encoder reads this as its start position in the buffer and advances it, so it must begin
  // at 0.
  std::size_t written = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &written, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(written);
  return out;
}

inline std::string bzip2(const std::string& text) {
  // The worst case bzip2 documents: one percent more than the input plus 600 bytes, so 1000 bytes
  // get 1610. The call takes length as capacity and leaves the compressed size in it.
  unsigned length = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(length, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                               9, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  out.resize(length);
  return out;
}

}  // namespace satrun_test
