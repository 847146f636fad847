/*
 * Stores header fields as a flat list that lookups, replacements and removals scan from the front,
 * with one case-blind comparison behind them all. Request targets are cut into path and query
 * here, which must happen before a handler that routes on the path is called.
 */
#include "http.h"

#include <algorithm>

// Folds only A to Z, so the locale plays no part and bytes of UTF-8 text must match exactly. The
// size check keeps b[i] in range.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string HeaderMap::get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool HeaderMap::has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& field) { return equalsIgnoreCase(field.first, name); });
}

void HeaderMap::set(std::string_view name, std::string value) {
  // Removing first leaves one field even after repeated add calls; the new one goes to the end of
  // the list.
  remove(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void HeaderMap::add(std::string_view name, std::string value) {
  fields_.emplace_back(std::string(name), std::move(value));
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return equalsIgnoreCase(field.first, name); });
}

void HttpRequest::splitTarget() {
  // Only the first mark splits: "/a?b?c" gives path "/a" and query "b?c". Nothing is
  // percent-decoded.
  const auto mark = target.find('?');
  if (mark == std::string::npos) {
    path = target;
    query.clear();
  } else {
    path = target.substr(0, mark);
    query = target.substr(mark + 1);
  }
}

void plainText(HttpAnswer& answer, int status, std::string_view message) {
  answer.status = status;
  answer.headers.set("Content-Type", "text/plain; charset=utf-8");
  answer.body.assign(message);
  answer.body += '\n';
}
