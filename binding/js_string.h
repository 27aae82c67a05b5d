// JavaScript strings to and from the UTF-8 the renderers read and write,
// made without V8's byte-at-a-time UTF-8 codec where that is cheaper.
#pragma once

#include <node_api.h>

#include <cstdint>

#include "binding/call_block.h"

// Makes the string that napi_create_string_utf8 would make of the first
// `size` bytes of text, through the narrowest form that holds it, and
// frees text as early as it can. `held` is what else the call held while
// making the text (its input copy), which bounds the scratch it may take.
napi_status make_js_string(napi_env env, CallBlock* text, uint32_t size, uint64_t held,
                           napi_value* result);

// A string's text as NUL-terminated UTF-8 in a block of the call's own.
struct JsText {
    CallBlock block;
    uint32_t size;  // bytes before the NUL
};

// Copies a string's text as the bytes napi_get_value_string_utf8 would
// write. 0, or -1 when a block cannot be allocated; a text too large for a
// 32-bit size is reported by size UINT32_MAX (and no block).
int read_js_string(napi_env env, napi_value value, JsText* text);
