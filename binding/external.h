// String results made over the call's own mapped block instead of a copy:
// their characters, given back when V8 collects the string. (Buffers are
// copied: Node frees a Buffer's outside block only once the event loop
// turns, which a synchronous loop of calls never lets it do.)
#pragma once

#include <node_api.h>

#include <cstddef>

#include "binding/call_block.h"

enum ExternalKind { EXTERNAL_LATIN1, EXTERNAL_UTF16 };

// Whether a block of `bytes` would become a value of this kind without a
// copy: the running Node can make one and call_block_alloc maps that size.
bool external_possible(ExternalKind kind, size_t bytes);

// Makes the string over the first `length` characters (bytes for Latin-1,
// UTF-16 units otherwise) of a mapped block. 0: the block is
// the value's now and *block is zeroed. 1: not done (a malloc block, a
// Node without the call, or a refusal), the block is untouched and the
// caller copies it.
int make_external(napi_env env, CallBlock* block, size_t length, ExternalKind kind,
                  napi_value* result);
