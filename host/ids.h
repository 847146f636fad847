// Identifiers and secrets: the test that an identifier from outside may name a file,
// new random ids and secrets from the platform's cryptographic source, and the small
// text checks that go with them (months, character counts, trimmed secret files, the
// constant-time comparison of secrets).
// Thread-safety: the functions touch no shared state; the random source may be drawn
// from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "status.h"

// Whether an identifier from outside (case id, request id, lane channel) may be used:
// exactly 36 characters, each of "a-f", "0-9" or "-". This test is also what keeps an
// identifier from naming a path outside its folder, so run it before any file access.
bool careIdValid(std::string_view id);

// "YYYY-MM" with a month 01 to 12.
bool careMonthValid(std::string_view month);

// A new random version-4 UUID in lower case (36 characters), from the platform's
// cryptographic random source. Fails only when that source fails.
Status careUUID(std::string* out);

// Unicode code points of valid UTF-8 text (what the limits of labels and drafts count).
std::size_t careCodePoints(std::string_view utf8);

// `bytes` bytes of the cryptographic random source as lower-case hexadecimal digits
// (the secrets of the data folder).
Status careRandomHex(std::size_t bytes, std::string* out);

// `text` without surrounding white space (how secret files are read back).
std::string careTrimmed(const std::string& text);

// Constant-time comparison of secrets: unequal lengths fail at once, equal lengths are
// compared byte by byte with the differences accumulated.
bool careSameSecret(std::string_view given, std::string_view expected);
