// The case exchange: the HTTP interface below /api/care-mcp/ over the case store. The
// web app shares, lists and revokes cases and fetches drafts; the assistant's tool
// extension calls the tools behind POST /api/care-mcp/tool with the assistant token.
// Thread-safety: the handler may be called concurrently; each request holds the
// store's lock from after its guard until its answer is complete, tools included.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "case_store.h"
#include "http.h"
#include "json.h"
#include "status.h"

// A tool behind POST /api/care-mcp/tool. `arguments` is nullptr when the call had none.
// Fills `result` (answered 200) or fails with the message that is answered 400. Runs
// with the store's lock held.
using CareTool =
    std::function<Status(CareStore& store, const CareJson* arguments, CareJson* result)>;

// The exchange's guard on the header alone: another Host, or neither the assistant's
// token nor (but for the tool route) the app's Origin or Referer, is refused (answer
// filled, true answered).
using CaseGuard = std::function<bool(const HttpRequest& header, HttpAnswer& answer)>;

// The handler of every path below /api/care-mcp/. `moreTools` adds tools to the built-in
// ones (the session-03 lanes add theirs); a name that is in neither answers
// "허용되지 않은 도구입니다". With `guard`, also the guard that the handler runs first,
// for the server to run before it reads a body.
Handler newCaseExchange(std::shared_ptr<CareStore> store,
                        std::map<std::string, CareTool> moreTools = {}, CaseGuard* guard = nullptr);
