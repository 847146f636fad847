// The browser bridge: the pairing page and the keyed routes below /browser-bridge/.
// (Filled in by the bridge work; until then every route answers 404.)
#pragma once

#include <memory>

#include "ai.h"
#include "http.h"
#include "mcp.h"
#include "status.h"

Status newBrowserBridge(std::shared_ptr<CareStore> store, std::shared_ptr<AiService> ai,
                        Handler* out);
