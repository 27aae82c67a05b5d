// Mapped result blocks handed to V8 as the memory of the string made of
// them. Strings over outside memory came after the Node-API version this
// module is built against, so their two calls are looked up at run time and
// the module still loads on every Node with version 8; without them the
// caller copies as before.
#include "binding/external.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace {

using MakeLatin1 = napi_status (*)(napi_env, char*, size_t, napi_finalize, void*, napi_value*,
                                   bool*);
using MakeUtf16 = napi_status (*)(napi_env, char16_t*, size_t, napi_finalize, void*, napi_value*,
                                  bool*);

struct StringMakers {
    MakeLatin1 latin1;
    MakeUtf16 utf16;
};

const StringMakers& string_makers() {
#if defined(__linux__)
    static const StringMakers makers = {
        reinterpret_cast<MakeLatin1>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_latin1")),
        reinterpret_cast<MakeUtf16>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_utf16")),
    };
#else
    static const StringMakers makers = {nullptr, nullptr};
#endif
    return makers;
}

// What the finaliser needs: the block, and the bytes reported to V8.
struct Owner {
    CallBlock block;
    int64_t reported;
};

// Runs when V8 lets the value go. env is null when that happens after the
// environment itself was torn down; the memory is freed all the same.
void release(napi_env env, void*, void* hint) {
    Owner* owner = static_cast<Owner*>(hint);
    int64_t ignored;
    if (env && owner->reported) napi_adjust_external_memory(env, -owner->reported, &ignored);
    call_block_free(&owner->block);
    free(owner);
}

// Whether this Node can make a string of this kind over outside memory.
bool can_make(ExternalKind kind) {
    return kind == EXTERNAL_LATIN1 ? string_makers().latin1 != nullptr
                                   : string_makers().utf16 != nullptr;
}

}  // namespace

bool external_possible(ExternalKind kind, size_t bytes) {
    return call_block_maps(bytes) && can_make(kind);
}

int make_external(napi_env env, CallBlock* block, size_t length, ExternalKind kind,
                  napi_value* result) {
    size_t bytes = kind == EXTERNAL_UTF16 ? length * sizeof(char16_t) : length;
    if (!block->mapping || !can_make(kind)) return 1;
    Owner* owner = static_cast<Owner*>(malloc(sizeof(Owner)));
    if (!owner) return 1;
    // Pages past the value were only ever room to grow into.
    call_block_trim(block, bytes);
    *owner = Owner{*block, int64_t(bytes)};
    // Told before the value exists, so that a refusal that already ran the
    // finaliser takes back exactly what was added.
    int64_t ignored;
    napi_adjust_external_memory(env, owner->reported, &ignored);
    napi_status status;
    bool copied = false;
    if (kind == EXTERNAL_LATIN1)
        status = string_makers().latin1(env, block->data, length, release, owner, result, &copied);
    else
        status = string_makers().utf16(env, reinterpret_cast<char16_t*>(block->data), length,
                                       release, owner, result, &copied);
    if (status != napi_ok) {
        // Refused before the finaliser was registered: the block is still
        // the caller's.
        napi_adjust_external_memory(env, -owner->reported, &ignored);
        free(owner);
        return 1;
    }
    // Whether V8 took the memory or copied it (and so has already run the
    // finaliser), the block is no longer the caller's.
    *block = CallBlock{nullptr, nullptr, 0};
    return 0;
}
