// The built-in app files: a read-only tree fixed at build time (the generated source
// `builtin_files.cpp` fills it from web/). Paths use "/" and carry no leading slash.
// Thread-safety: immutable after construction, shared by all request threads.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "status.h"

struct BuiltinFile {
  std::string_view data;
  std::string etag;  // strong validator from the file's hash, with quotes
};

class FileTree {
 public:
  void add(std::string path, std::string_view data, std::string etag);
  // The file at `path`, or nullptr (folders are not files).
  const BuiltinFile* find(std::string_view path) const;
  bool isFolder(std::string_view path) const;
  std::size_t fileCount() const { return files_.size(); }
  // The tree below `folder`, with that prefix taken off; an error when it holds nothing.
  Status subtree(std::string_view folder, FileTree* out) const;

 private:
  std::map<std::string, BuiltinFile, std::less<>> files_;
};

// Every file embedded in the executable, below its top folder "web/".
const FileTree& builtinFiles();
