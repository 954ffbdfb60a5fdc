/*
 * Reduces each path to an identity, then compares identities instead of spellings. The check walks
 * the inputs first and the outputs after them, keeping one growing list, so an output is held
 * against everything before it and the first match throws. Files are only looked up here, never
 * opened or created.
 */
#include "host/same_file_check.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "host/input_error.h"

namespace host {
namespace {

// What a path leads to: the file's device and inode when it exists, else
// the place it would be created at.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;

  bool same(const FileIdentity& other) const {
    // A file that exists and one that does not can never match, so device and inode are not
    // compared with a place.
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : place == other.place;
  }
};

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dangling symbolic link is where its target would be created.
std::string follow_links(std::string path) {
  // The bound ends a cycle of links, which would otherwise be followed forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the returned length marks the end.
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    const std::string next(target, static_cast<std::size_t>(length));
    // A relative target counts from the link's own folder: "a/l" pointing to "b" leads to "a/b".
    path = next.front() == '/' ? next : folder_of(path) + "/" + next;
  }
  return path;
}

FileIdentity identify(const std::string& path) {
  FileIdentity identity;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  const std::string target = follow_links(path);
  char folder[PATH_MAX];
  const std::string name = name_of(target);
  // realpath fails on a missing file, so only the folder is resolved; if that is missing too, the
  // unresolved path serves.
  identity.place = realpath(folder_of(target).c_str(), folder) != nullptr ? std::string(folder) + "/" + name : target;
  return identity;
}

}  // namespace

void refuse_shared_files(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  std::vector<std::pair<const NamedFile*, FileIdentity>> seen;
  for (const NamedFile& input : inputs)
    if (input.path != "-") seen.emplace_back(&input, identify(input.path));
  for (const NamedFile& output : outputs) {
    if (output.path.empty() || output.path == "-") continue;
    const FileIdentity identity = identify(output.path);
    for (const auto& [earlier, earlier_identity] : seen)
      if (identity.same(earlier_identity))
        throw InputError(output.option + " names the same file as " + earlier->option + " (" + output.path +
                         (output.path == earlier->path ? "" : " and " + earlier->path) + "): it would be written over");
    // Added after its own comparison, so that it meets only later outputs.
    seen.emplace_back(&output, identity);
  }
}

}  // namespace host
