// The JavaScript hooks of one call: reading them, and the one function that
// calls into JavaScript for every hook.
#include "binding/hooks.h"

#include <cstring>
#include <iterator>

#include "binding/errors.h"
#include "render/common/utf8.h"

namespace {

const char* const URL_KINDS[] = {"link", "image", "autolink", "wikilink", "definition"};

// Calls fn with string arguments; a string result is kept in h->result.
// HOOK_REPLACE, HOOK_KEEP for undefined or null, or HOOK_FAILED with an
// exception pending (the hook's own, or ours for a result of another type).
int call_hook(JsHooks* h, napi_value fn, const HookText* args, size_t argc, HookText* out) {
    napi_env env = h->env;
    napi_value argv[3];
    for (size_t i = 0; i < argc; i++) {
        // Most code blocks have no language, or an info string that is
        // only the language: those strings are made once.
        if (args[i].size == 0 && h->empty) {
            argv[i] = h->empty;
            continue;
        }
        if (i > 0 && args[i].size == args[i - 1].size &&
            memcmp(args[i].data, args[i - 1].data, args[i].size) == 0) {
            argv[i] = argv[i - 1];
            continue;
        }
        const char* bytes = args[i].data ? args[i].data : "";
        JsHooks::Made* made = nullptr;
        if (i > 0 && args[i].size <= sizeof made->bytes) {
            for (uint32_t k = 0; k < h->made_count && !made; k++)
                if (h->made[k].size == args[i].size &&
                    memcmp(h->made[k].bytes, bytes, args[i].size) == 0)
                    made = &h->made[k];
            if (made) {
                argv[i] = made->value;
                continue;
            }
            // Kept once made, below.
            const uint32_t slots = uint32_t(std::size(h->made));
            made = h->made_count < slots ? &h->made[h->made_count++]
                                         : &h->made[h->made_next++ % slots];
            made->size = UINT32_MAX;  // not usable until the string exists
        }
        // ASCII, as most code is, is made without decoding it.
        napi_status status = utf8_width(bytes, args[i].size) == UTF8_ASCII
                                 ? napi_create_string_latin1(env, bytes, args[i].size, &argv[i])
                                 : napi_create_string_utf8(env, bytes, args[i].size, &argv[i]);
        if (status != napi_ok) {
            throw_vorn_error(env, ERR_ALLOCATION_FAILED);
            return HOOK_FAILED;
        }
        if (args[i].size == 0) h->empty = argv[i];
        if (made) {
            memcpy(made->bytes, bytes, args[i].size);
            made->size = args[i].size;
            made->value = argv[i];
        }
    }
    napi_value undefined, result;
    napi_get_undefined(env, &undefined);
    if (napi_call_function(env, undefined, fn, argc, argv, &result) != napi_ok ||
        exception_pending(env))
        return HOOK_FAILED;
    napi_valuetype type;
    if (napi_typeof(env, result, &type) != napi_ok) return HOOK_FAILED;
    if (type == napi_undefined || type == napi_null) return HOOK_KEEP;
    if (type != napi_string) {
        throw_vorn_error(env, ERR_HOOK_RESULT);
        return HOOK_FAILED;
    }
    call_block_free(&h->result.block);
    if (read_js_string(env, result, &h->result) || h->result.size == UINT32_MAX) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return HOOK_FAILED;
    }
    *out = HookText{h->result.block.data, h->result.size};
    return HOOK_REPLACE;
}

int highlight(void* userdata, HookText code, HookText language, HookText info, HookText* out) {
    JsHooks* h = static_cast<JsHooks*>(userdata);
    const HookText args[3] = {code, language, info};
    return call_hook(h, h->highlight, args, 3, out);
}

int rewrite_url(void* userdata, UrlKind kind, HookText url, HookText* out) {
    JsHooks* h = static_cast<JsHooks*>(userdata);
    const char* name = URL_KINDS[kind <= URL_DEFINITION ? kind : URL_LINK];
    const HookText args[2] = {url, HookText{name, uint32_t(strlen(name))}};
    return call_hook(h, h->rewrite_url, args, 2, out);
}

// A named property: a function (into *fn) or a string (into *text), or
// absent; anything else is refused. 0 or -1 with an exception thrown.
int read_property(napi_env env, napi_value object, const char* name, napi_valuetype want,
                  napi_value* fn, JsText* text) {
    napi_value value;
    napi_valuetype type;
    if (napi_get_named_property(env, object, name, &value) != napi_ok ||
        napi_typeof(env, value, &type) != napi_ok) {
        throw_vorn_error(env, ERR_INVALID_HOOKS);
        return -1;
    }
    if (type == napi_undefined || type == napi_null) return 0;
    if (type != want) {
        throw_vorn_error(env, ERR_INVALID_HOOKS);
        return -1;
    }
    if (fn) {
        *fn = value;
        return 0;
    }
    if (read_js_string(env, value, text) || text->size == UINT32_MAX) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return -1;
    }
    return 0;
}

HookText text_of(const JsText& t) {
    return HookText{t.block.data, t.block.data ? t.size : 0};
}

}  // namespace

int js_hooks_read(napi_env env, napi_value object, JsHooks* h) {
    *h = JsHooks{};
    h->env = env;
    napi_valuetype type;
    if (napi_typeof(env, object, &type) != napi_ok || type != napi_object) {
        throw_vorn_error(env, ERR_INVALID_HOOKS);
        return -1;
    }
    if (read_property(env, object, "highlight", napi_function, &h->highlight, nullptr) ||
        read_property(env, object, "rewriteUrl", napi_function, &h->rewrite_url, nullptr) ||
        read_property(env, object, "linkTarget", napi_string, nullptr, &h->target) ||
        read_property(env, object, "linkRel", napi_string, nullptr, &h->rel) ||
        read_property(env, object, "headingIdPrefix", napi_string, nullptr, &h->prefix)) {
        js_hooks_free(h);
        return -1;
    }
    h->hooks = RenderHooks{
        .userdata = h,
        .highlight = h->highlight ? highlight : nullptr,
        .rewrite_url = h->rewrite_url ? rewrite_url : nullptr,
        .link_target = text_of(h->target),
        .link_rel = text_of(h->rel),
        .heading_id_prefix = text_of(h->prefix),
        .toc_levels = 0,
        .heading_ids = nullptr,
    };
    // tocLevels: a whole number from 1 to 6 (index.js checked it).
    napi_value levels;
    napi_valuetype type_of_levels;
    uint32_t n = 0;
    if (napi_get_named_property(env, object, "tocLevels", &levels) == napi_ok &&
        napi_typeof(env, levels, &type_of_levels) == napi_ok && type_of_levels == napi_number) {
        if (napi_get_value_uint32(env, levels, &n) != napi_ok || n < 1 || n > 6) {
            js_hooks_free(h);
            throw_vorn_error(env, ERR_INVALID_HOOKS);
            return -1;
        }
        h->hooks.toc_levels = n;
    }
    return 0;
}

void js_hooks_free(JsHooks* h) {
    call_block_free(&h->target.block);
    call_block_free(&h->rel.block);
    call_block_free(&h->prefix.block);
    call_block_free(&h->result.block);
}
