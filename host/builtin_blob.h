// One embedded file as the generated sources define it.
#pragma once
#include <cstddef>

struct BuiltinBlob {
  const char* data;
  std::size_t size;
  const char* etag;
};
