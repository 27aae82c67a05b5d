// JavaScript strings to and from the UTF-8 the renderers read and write,
// made without V8's byte-at-a-time UTF-8 codec where that is cheaper.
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

// A string's text as NUL-terminated UTF-8 in a block of the call's own.
struct JsText {
    char* data;
    uint32_t size;  // bytes before the NUL
    void* mapping;  // the block's own mapping, or null for a malloc block
    size_t mapped;  // bytes mapped at `mapping`
};

// Copies a string's text as the bytes napi_get_value_string_utf8 would
// write. 0, or -1 when a block cannot be allocated; a text too large for a
// 32-bit size is reported by size UINT32_MAX (and no block).
int read_js_string(napi_env env, napi_value value, JsText* text);

// Frees what read_js_string allocated.
void free_js_text(JsText* text);
