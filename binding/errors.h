// Throwing the module's errors (binding/error_table.h) to JavaScript.
#pragma once

#include <node_api.h>

#include "binding/error_table.h"

// Throws the error with its code, unless an exception is already pending:
// that one (a JavaScript callback's, say) is left to propagate untouched.
void throw_vorn_error(napi_env env, VornErrorId id);

// Whether JavaScript has an exception pending on this environment.
bool exception_pending(napi_env env);
