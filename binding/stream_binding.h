// The Node-API side of the stream renderer: open, push, end.
#pragma once

#include <node_api.h>

// Puts streamOpen, streamPush, streamEnd and streamPosition on an object
// under a symbol described "vorn.stream" (stream.js finds it there), so the
// module's named exports stay the nine public functions.
void register_stream(napi_env env, napi_value exports);

// streamOpen(format, flags, parse flags) -> handle; streamPush(handle, chunk) and
// streamEnd(handle) -> { append, tail, reset }.
napi_value js_stream_open(napi_env env, napi_callback_info info);
napi_value js_stream_push(napi_env env, napi_callback_info info);
napi_value js_stream_end(napi_env env, napi_callback_info info);
// streamPosition(handle) -> { final, shown }: bytes of the text that are
// final, and up to where the last tail showed it.
napi_value js_stream_position(napi_env env, napi_callback_info info);
