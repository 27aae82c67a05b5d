// JavaScript strings from the UTF-8 the renderers write, made without V8's
// byte-at-a-time UTF-8 decoder where that is cheaper.
#pragma once

#include <node_api.h>

#include <cstdint>

// Makes the string that napi_create_string_utf8 would make of text[0, size),
// through the narrowest form that holds it, and frees text (a malloc block,
// or null when size is 0), as early as it can. `held` is what else the
// call held while making the text (its input copy), which bounds the
// scratch it may take now.
napi_status make_js_string(napi_env env, char* text, uint32_t size, uint64_t held,
                           napi_value* result);
