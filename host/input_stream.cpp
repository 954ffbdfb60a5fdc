/*
 * Offers one stream of bytes over a file, standard input or a block of memory, unpacking gzip, xz
 * or bzip2 on the way. RawBytes keeps a window of raw input; detection looks at its first bytes
 * without consuming them, so the decoder that then takes over the window starts at the first byte.
 * Each read refills the window when it is empty, hands it to the decoder's library and consumes
 * just what the library took. Damaged, truncated or unreadable input is thrown as an InputError.
 */
#include "host/input_stream.h"

#include <fcntl.h>
#include <unistd.h>

#if SATRUN_COMPRESSED_INPUT
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr std::size_t piece_bytes = std::size_t{1} << 16;

// The raw bytes of a file, a pipe or a block of memory, with a look-ahead
// window that the decoders read from in place.
class RawBytes {
 public:
  RawBytes(int descriptor, bool owned, std::string name)
      : descriptor_(descriptor), owned_(owned), name_(std::move(name)), buffer_(new char[piece_bytes]) {}
  // The memory is borrowed, not copied, so it must outlive this object. It forms the whole window
  // from the start.
  RawBytes(std::string_view memory, std::string name) : name_(std::move(name)), memory_(memory), end_(memory.size()) {}
  RawBytes(const RawBytes&) = delete;
  RawBytes& operator=(const RawBytes&) = delete;
  ~RawBytes() {
    // Standard input is not owned and stays open.
    if (owned_) ::close(descriptor_);
  }

  // Makes at least `wanted` bytes (at most one piece) available unless the
  // input ends first, and returns how many are.
  std::size_t fill(std::size_t wanted) {
    while (available() < wanted && !ended_) {
      if (!buffer_) {
        ended_ = true;
        break;
      }
      // Unread bytes move to the front to make room for the read below, so a pointer taken from
      // data() before a fill() must not be used after it.
      if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      // This is why `wanted` may not exceed one piece: with the buffer full the room would be 0,
      // read would return 0, and that would be taken for the end of the input.
      const ssize_t got = ::read(descriptor_, buffer_.get() + end_, piece_bytes - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw InputError("cannot read " + name_ + ": " + std::strerror(errno));
      if (got == 0) ended_ = true;
      end_ += static_cast<std::size_t>(got);
    }
    return available();
  }

  const char* data() const { return (buffer_ ? buffer_.get() : memory_.data()) + start_; }
  std::size_t available() const { return end_ - start_; }
  void consume(std::size_t count) { start_ += count; }
  const std::string& name() const { return name_; }

 private:
  int descriptor_ = -1;
  bool owned_ = false;
  std::string name_;
  std::unique_ptr<char[]> buffer_;  // absent for memory
  std::string_view memory_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace

// One decoder per format, owning the raw input. read() expects a capacity above 0 and returns
// fewer bytes than asked when that is what it has; 0 means the end of the input, so a decoder must
// keep going until it has a byte, reaches the end or throws.
class InputStream::Decoder {
 public:
  explicit Decoder(std::unique_ptr<RawBytes> raw) : raw_(std::move(raw)) {}
  virtual ~Decoder() = default;
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;

 protected:
  // `detail` may be null, as zlib's msg is when it has nothing to say.
  InputError corrupt(Compression kind, const char* detail) const {
    return InputError(raw_->name() + ": corrupt " + compression_name(kind) + " data" +
                      (detail != nullptr ? std::string(" (") + detail + ")" : std::string()));
  }
  InputError truncated(Compression kind) const {
    return InputError(raw_->name() + ": the " + std::string(compression_name(kind)) +
                      " data ends early (a truncated file?)");
  }
  std::unique_ptr<RawBytes> raw_;
};

namespace {

#if SATRUN_COMPRESSED_INPUT
// Decoders hand their libraries at most this many bytes at once, so that
// the libraries' 32-bit counts never overflow.
constexpr std::size_t largest_step = std::size_t{1} << 30;

// gzip members may follow one another (as `cat a.gz b.gz` makes); each is
// decoded in turn.
class GzipDecoder : public InputStream::Decoder {
 public:
  explicit GzipDecoder(std::unique_ptr<RawBytes> raw) : Decoder(std::move(raw)) {
    // 15 selects the largest window, and the added 16 makes zlib expect a gzip header and trailer
    // instead of its own.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw corrupt(Compression::gzip, stream_.msg);
  }
  ~GzipDecoder() override { inflateEnd(&stream_); }

  std::size_t read(char* buffer, std::size_t capacity) override {
    const auto room = static_cast<uInt>(std::min(capacity, largest_step));
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = room;
    // Goes round until some output appears. A call may take input without giving any, for instance
    // while it reads a member's header, and returning 0 then would look like the end.
    while (stream_.avail_out == room) {
      if (member_ended_) {
        // Input that stops between two members is a regular end. Any further byte has to begin
        // another member, for which inflateReset reuses the state and leaves the output position
        // alone.
        if (raw_->fill(1) == 0) break;
        inflateReset(&stream_);
        member_ended_ = false;
      }
      const std::size_t available = std::min(raw_->fill(1), largest_step);
      // The input stopped inside a member.
      if (available == 0) throw truncated(Compression::gzip);
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw_->data()));
      stream_.avail_in = static_cast<uInt>(available);
      const int status = inflate(&stream_, Z_NO_FLUSH);
      // avail_in is now what zlib left over: with 1000 bytes offered and 300 left, 700 are
      // consumed. The rest stays in the window and may be the start of the next member.
      raw_->consume(available - stream_.avail_in);
      if (status == Z_STREAM_END)
        member_ended_ = true;
      else if (status != Z_OK)
        throw corrupt(Compression::gzip, stream_.msg);
    }
    return room - stream_.avail_out;
  }

 private:
  z_stream stream_{};
  bool member_ended_ = false;
};

// liblzma itself goes from one stream to the next under LZMA_CONCATENATED, so there is no restart
// here as in the gzip and bzip2 decoders. Its counts are size_t, so the capacity is passed on
// uncut.
class XzDecoder : public InputStream::Decoder {
 public:
  explicit XzDecoder(std::unique_ptr<RawBytes> raw) : Decoder(std::move(raw)) {
    // UINT64_MAX means no limit on the decoder's memory.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      throw corrupt(Compression::xz, "the decoder cannot start");
  }
  ~XzDecoder() override { lzma_end(&stream_); }

  std::size_t read(char* buffer, std::size_t capacity) override {
    stream_.next_out = reinterpret_cast<uint8_t*>(buffer);
    stream_.avail_out = capacity;
    while (stream_.avail_out == capacity && !ended_) {
      const std::size_t available = raw_->fill(1);
      stream_.next_in = reinterpret_cast<const uint8_t*>(raw_->data());
      stream_.avail_in = available;
      // With LZMA_CONCATENATED the end is reported only after LZMA_FINISH has said that no more
      // input follows. On truncated input a first call without progress still returns LZMA_OK, and
      // the loop's next turn gets the LZMA_BUF_ERROR that is reported below.
      const lzma_ret status = lzma_code(&stream_, available == 0 ? LZMA_FINISH : LZMA_RUN);
      raw_->consume(available - stream_.avail_in);
      if (status == LZMA_STREAM_END)
        ended_ = true;
      else if (status == LZMA_BUF_ERROR && available == 0)
        throw truncated(Compression::xz);
      else if (status != LZMA_OK)
        throw corrupt(Compression::xz, describe(status));
    }
    return capacity - stream_.avail_out;
  }

 private:
  static const char* describe(lzma_ret status) {
    switch (status) {
      case LZMA_MEM_ERROR: return "out of memory";
      case LZMA_FORMAT_ERROR: return "not an xz stream";
      case LZMA_OPTIONS_ERROR: return "unsupported options";
      case LZMA_DATA_ERROR: return "damaged data";
      default: return nullptr;
    }
  }
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

// Parallel bzip2 tools write one stream after another; each is decoded in
// turn.
class Bzip2Decoder : public InputStream::Decoder {
 public:
  explicit Bzip2Decoder(std::unique_ptr<RawBytes> raw) : Decoder(std::move(raw)) { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

  std::size_t read(char* buffer, std::size_t capacity) override {
    const auto room = static_cast<unsigned>(std::min(capacity, largest_step));
    stream_.next_out = buffer;
    stream_.avail_out = room;
    while (stream_.avail_out == room) {
      if (member_ended_) {
        if (raw_->fill(1) == 0) break;
        // libbz2 has no counterpart to inflateReset, so the finished state is freed and a new one
        // made. start() clears all of stream_, hence the output position is carried across by
        // hand; nothing has been written in this call yet, so the full room still applies.
        BZ2_bzDecompressEnd(&stream_);
        char* const next_out = stream_.next_out;
        start();
        stream_.next_out = next_out;
        stream_.avail_out = room;
      }
      const std::size_t available = std::min(raw_->fill(1), largest_step);
      if (available == 0) throw truncated(Compression::bzip2);
      stream_.next_in = const_cast<char*>(raw_->data());
      stream_.avail_in = static_cast<unsigned>(available);
      const int status = BZ2_bzDecompress(&stream_);
      raw_->consume(available - stream_.avail_in);
      if (status == BZ_STREAM_END)
        member_ended_ = true;
      else if (status != BZ_OK)
        throw corrupt(Compression::bzip2, status == BZ_MEM_ERROR ? "out of memory" : nullptr);
    }
    return room - stream_.avail_out;
  }

 private:
  void start() {
    // Null allocator fields make libbz2 use malloc and free. An earlier state must already have
    // been ended, because its pointer is lost here.
    stream_ = {};
    member_ended_ = false;
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw corrupt(Compression::bzip2, "the decoder cannot start");
  }
  bz_stream stream_{};
  bool member_ended_ = false;
};

#endif  // SATRUN_COMPRESSED_INPUT

class PlainDecoder : public InputStream::Decoder {
 public:
  using Decoder::Decoder;
  std::size_t read(char* buffer, std::size_t capacity) override {
    // fill(1) reads only when the window is empty, so bytes from a pipe are passed on as they
    // arrive instead of waiting for `capacity` of them.
    const std::size_t count = std::min(raw_->fill(1), capacity);
    std::memcpy(buffer, raw_->data(), count);
    raw_->consume(count);
    return count;
  }
};

bool starts_with(const RawBytes& raw, std::string_view magic) {
  return raw.available() >= magic.size() && std::memcmp(raw.data(), magic.data(), magic.size()) == 0;
}

// The magic bytes of each format; a plain DIMACS text begins with none of
// them, because no DIMACS line begins with these bytes.
Compression detect_compression(RawBytes& raw) {
  // Six bytes cover the longest magic, that of xz. A shorter input simply leaves fewer, and the
  // length tests below keep the comparisons inside the window.
  raw.fill(6);
  if (starts_with(raw, "\x1f\x8b")) return Compression::gzip;
  // The literal is split because "\xfd7" would be read as one longer hex escape, and its length is
  // given because the magic ends in a zero byte, where a plain string would stop.
  if (starts_with(raw, std::string_view("\xfd"
                                        "7zXZ\0",
                                        6)))
    return Compression::xz;
  // The digit is bzip2's block size, 1 to 9; without it, any text starting with "BZh" would be
  // taken for compressed data.
  if (starts_with(raw, "BZh") && raw.available() >= 4 && raw.data()[3] >= '1' && raw.data()[3] <= '9')
    return Compression::bzip2;
  return Compression::none;
}

std::unique_ptr<InputStream::Decoder> make_decoder(Compression kind, std::unique_ptr<RawBytes> raw) {
#if SATRUN_COMPRESSED_INPUT
  switch (kind) {
    case Compression::gzip: return std::make_unique<GzipDecoder>(std::move(raw));
    case Compression::xz: return std::make_unique<XzDecoder>(std::move(raw));
    case Compression::bzip2: return std::make_unique<Bzip2Decoder>(std::move(raw));
    case Compression::none: break;
  }
#else
  if (kind != Compression::none)
    throw InputError(raw->name() + ": " + compression_name(kind) +
                     "-compressed, and this satrun was built without compressed input");
#endif
  return std::make_unique<PlainDecoder>(std::move(raw));
}

std::unique_ptr<RawBytes> open_raw(const std::string& path) {
  if (path == "-") return std::make_unique<RawBytes>(STDIN_FILENO, false, "<stdin>");
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw InputError("cannot open " + path + ": " + std::strerror(errno));
  return std::make_unique<RawBytes>(descriptor, true, path);
}

}  // namespace

const char* compression_name(Compression compression) {
  switch (compression) {
    case Compression::gzip: return "gzip";
    case Compression::xz: return "xz";
    case Compression::bzip2: return "bzip2";
    case Compression::none: break;
  }
  return "plain";
}

InputStream::InputStream(std::unique_ptr<Decoder> decoder, std::string name, Compression compression)
    : decoder_(std::move(decoder)), name_(std::move(name)), compression_(compression) {}
// The moves and the destructor are defined here, where Decoder is a complete type, since the
// unique_ptr to it must be able to delete one.
InputStream::InputStream(InputStream&&) noexcept = default;
InputStream& InputStream::operator=(InputStream&&) noexcept = default;
InputStream::~InputStream() = default;

InputStream InputStream::open(const std::string& path) {
  std::unique_ptr<RawBytes> raw = open_raw(path);
  const Compression kind = detect_compression(*raw);
  // Copied before `raw` is moved into the decoder.
  std::string name = raw->name();
  return InputStream(make_decoder(kind, std::move(raw)), std::move(name), kind);
}

// The stream reads `bytes` in place, so they must stay valid as long as it is read.
InputStream InputStream::from_bytes(std::string_view bytes, std::string name) {
  auto raw = std::make_unique<RawBytes>(bytes, name);
  const Compression kind = detect_compression(*raw);
  return InputStream(make_decoder(kind, std::move(raw)), std::move(name), kind);
}

std::size_t InputStream::read(char* buffer, std::size_t capacity) {
  // A capacity of 0 must not reach the decoders: their loops wait for output that would have no
  // room to appear.
  return capacity == 0 ? 0 : decoder_->read(buffer, capacity);
}

InputStreamBuffer::int_type InputStreamBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = input_.read(buffer_, sizeof buffer_);
  if (got == 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + got);
  // to_int_type keeps a 0xff byte distinct from eof, which a plain conversion from a signed char
  // would not.
  return traits_type::to_int_type(*gptr());
}

}  // namespace host
