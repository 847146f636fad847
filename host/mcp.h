// The case store in the data folder and the case exchange routes below /api/care-mcp/.
// (Filled in by the case-exchange work; until then the store only makes its folder and
// every route answers that it is not supported.)
#pragma once

#include <memory>
#include <string>

#include "http.h"
#include "status.h"

class CareStore;

// Creates the store's folders below `root` and reads or creates the assistant token.
Status newCareStore(const std::string& root, std::shared_ptr<CareStore>* out);

// The case exchange: every path below /api/care-mcp/.
Handler newCaseExchange(std::shared_ptr<CareStore> store);
