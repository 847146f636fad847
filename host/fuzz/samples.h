// Sample records that the fuzz seeds and the benchmarks start from, written by our own
// code: a full counseling draft as the model returns it, a model answer carrying it,
// the drafting input it answers, and a shared case of a chosen size.
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <string>

#include "json.h"

// The drafting input that sampleDraft answers (recipient ref and consultation date).
CareJson sampleDraftInput();

// A draft tool input that passes every check, every section filled.
CareJson sampleDraft();

// A model answer body whose one tool call returns `draft`.
std::string sampleModelAnswer(const CareJson& draft);

// The request that was sent: the built-in template, parsed.
CareJson sampleDraftRequest();

// A share body ({"label", "month", "evidence"}) whose JSON text is at most `bytes`
// bytes and close to it (Korean text in several evidence keys, as a counseling log's material is).
std::string sampleShareBody(std::size_t bytes);
