/*
 * Keeps the embedded files in a map sorted by path, so a folder exists only as a prefix that its
 * files' keys share.
 */
#include "builtin.h"

void FileTree::add(std::string path, std::string_view data, std::string etag) {
  // Only the view is stored, so the bytes must outlive the tree. A path added twice keeps the
  // later file.
  files_[std::move(path)] = BuiltinFile{data, std::move(etag)};
}

const BuiltinFile* FileTree::find(std::string_view path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

bool FileTree::isFolder(std::string_view path) const {
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // The first key not below "vendor/" decides; "vendor.js" sorts before it and does not count.
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

Status FileTree::subtree(std::string_view folder, FileTree* out) const {
  std::string prefix(folder);
  prefix += '/';
  FileTree result;
  for (const auto& [path, file] : files_) {
    if (path.compare(0, prefix.size(), prefix) == 0) {
      result.add(path.substr(prefix.size()), file.data, file.etag);
    }
  }
  if (result.fileCount() == 0) return Status::error("내장 앱 파일이 없습니다: " + prefix);
  *out = std::move(result);
  return Status::ok();
}
