// Throwing the module's errors to JavaScript.
#include "binding/errors.h"

bool exception_pending(napi_env env) {
    // The query's status is ignored, so a query that fails without writing its result counts as no
    // exception pending.
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    return pending;
}

void throw_vorn_error(napi_env env, VornErrorId id) {
    if (exception_pending(env)) return;
    const VornError& e = vorn_error(id);
    if (e.type_error)
        napi_throw_type_error(env, e.code, e.message);
    else
        napi_throw_error(env, e.code, e.message);
}
