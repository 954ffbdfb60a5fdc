// Makes the compressed members of the CNF corpus from a plain file at test
// time: PREFIX.gz, PREFIX.xz and PREFIX.bz2 hold IN whole, and
// PREFIX.truncated.xz the first half of PREFIX.xz.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/host/compressors.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: compress_fixture IN PREFIX\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (!in && !in.eof()) {
    std::cerr << "compress_fixture: cannot read " << argv[1] << '\n';
    return 2;
  }
  const std::string prefix = argv[2];
  try {
    const std::string packed_xz = satrun_test::xz(text);
    write_file(prefix + ".gz", satrun_test::gzip(text));
    write_file(prefix + ".xz", packed_xz);
    write_file(prefix + ".bz2", satrun_test::bzip2(text));
    write_file(prefix + ".truncated.xz", packed_xz.substr(0, packed_xz.size() / 2));
  } catch (const std::exception& error) {
    std::cerr << "compress_fixture: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
