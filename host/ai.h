// The AI drafting service: settings, model list and drafting runs over the model API.
// (Filled in by the AI work; until then its local routes answer 404.)
#pragma once

#include <memory>

#include "http.h"

class AiService;

// `outputLimit` is the initial output limit of a drafting run, in tokens.
std::shared_ptr<AiService> newAiService(int outputLimit);

// The service's local routes below /__api/.
Handler newAiLocalRoutes(std::shared_ptr<AiService> service);

// The drafting routes below /browser-bridge/ai/ (status and drafting runs). The bridge
// calls this only after its own Host, Origin, CORS and key checks have passed.
Handler newAiBridgeRoutes(std::shared_ptr<AiService> service);
