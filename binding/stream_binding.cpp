// The Node-API side of the stream renderer: a RenderStream behind an
// external handle, and the { append, tail, reset } objects of each call.
#include "binding/stream_binding.h"

#include <cstdlib>
#include <cstring>

#include "binding/errors.h"
#include "binding/flag_args.h"
#include "binding/hooks.h"
#include "binding/js_string.h"
#include "parser/parser.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"

namespace {

// A stream and the hooks object it was opened with (read again at each
// push and end, whose calls are the only ones it may make).
struct StreamHandle {
    RenderStream stream;  // first: the external's data is also the stream
    napi_ref hooks;       // null when opened without hooks
};

void finalize_stream(napi_env env, void* data, void*) {
    StreamHandle* h = static_cast<StreamHandle*>(data);
    if (h->hooks) napi_delete_reference(env, h->hooks);
    stream_free(&h->stream);
    free(h);
}

// Gives the stream its hooks for one call; 0, or -1 with an exception
// thrown. js_hooks_free(*h) after the call.
int hooks_begin(napi_env env, RenderStream* s, JsHooks* h) {
    *h = JsHooks{};
    napi_ref ref = reinterpret_cast<StreamHandle*>(s)->hooks;
    if (!ref) return 0;
    napi_value object;
    if (napi_get_reference_value(env, ref, &object) != napi_ok) {
        throw_vorn_error(env, ERR_INVALID_HOOKS);
        return -1;
    }
    if (js_hooks_read(env, object, h) != 0) return -1;
    s->hooks = h->hooks;
    return 0;
}

// The error of a failed call: a hook's own exception when one is pending.
void throw_call_error(napi_env env, VornErrorId code) {
    if (!exception_pending(env)) throw_vorn_error(env, code);
}

RenderStream* stream_arg(napi_env env, napi_value v) {
    void* data = nullptr;
    napi_valuetype type;
    if (napi_typeof(env, v, &type) != napi_ok || type != napi_external ||
        napi_get_value_external(env, v, &data) != napi_ok || !data) {
        throw_vorn_error(env, ERR_INVALID_STREAM);
        return nullptr;
    }
    return static_cast<RenderStream*>(data);
}

// The string of a buffer; frees the buffer's block.
napi_value string_of(napi_env env, OutputBuffer* b) {
    napi_value v = nullptr;
    // The block takes over the buffer's memory, which make_js_string frees; b->data is cleared
    // below so that nothing frees it a second time.
    CallBlock text = {b->data, nullptr, 0};
    // Nothing else is held by now: js_stream_push has already freed its chunk, and js_stream_end
    // never had one.
    make_js_string(env, &text, b->size, 0, &v);
    b->data = nullptr;
    return v;
}

// { append, tail, reset, keep } from a call's result; frees its buffers. A
// tail split into a head and the rest also carries `head` (the head's new
// bytes) and `restart` (the previous head is dropped): stream.js joins them.
napi_value result_object(napi_env env, StreamResult* r) {
    napi_value obj, reset;
    napi_create_object(env, &obj);
    napi_value append = string_of(env, &r->append);
    napi_value tail = string_of(env, &r->tail);
    napi_value head = nullptr, restart = nullptr;
    const bool split = r->head_size > 0 || !r->head_restart;
    // The head's bytes stay the stream's: V8 copies them.
    if (split) napi_create_string_utf8(env, r->head ? r->head : "", r->head_size, &head);
    if (!append || !tail || (split && !head)) {
        throw_vorn_error(env, ERR_PARSE_FAILED);
        return nullptr;
    }
    napi_value keep;
    napi_get_boolean(env, r->reset != 0, &reset);
    napi_create_double(env, double(r->keep_units), &keep);
    napi_set_named_property(env, obj, "append", append);
    napi_set_named_property(env, obj, "tail", tail);
    napi_set_named_property(env, obj, "reset", reset);
    napi_set_named_property(env, obj, "keep", keep);
    if (split) {
        napi_get_boolean(env, r->head_restart != 0, &restart);
        napi_set_named_property(env, obj, "head", head);
        napi_set_named_property(env, obj, "restart", restart);
    }
    return obj;
}

}  // namespace

napi_value js_stream_open(napi_env env, napi_callback_info info) {
    size_t argc = 4;
    napi_value argv[4];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    char name[16] = {};
    size_t length = 0;
    if (argc < 1 ||
        napi_get_value_string_utf8(env, argv[0], name, sizeof name, &length) != napi_ok) {
        throw_vorn_error(env, ERR_INVALID_FORMAT);
        return nullptr;
    }
    // A name with a NUL in it ("html\0xyz") is no format's name.
    const StreamFormat* format = strlen(name) == length ? find_stream_format(name) : nullptr;
    if (!format) {
        throw_vorn_error(env, ERR_UNKNOWN_FORMAT);
        return nullptr;
    }
    uint32_t flags = 0;
    if (argc >= 2 &&
        read_flags(env, argv[1], format_flag_mask(format->name), 0, ERR_INVALID_FLAGS, &flags))
        return nullptr;
    uint32_t parse_flags = MODULE_PARSE_FLAGS;
    if (argc >= 3 && read_flags(env, argv[2], format_flag_mask("parse"), MODULE_PARSE_FLAGS,
                                ERR_INVALID_PARSE_FLAGS, &parse_flags))
        return nullptr;
    if (flags & format->refused_flags) {
        throw_vorn_error(env, ERR_STREAM_FLAGS);
        return nullptr;
    }
    napi_valuetype hooks_type = napi_undefined;
    if (argc >= 4 && napi_typeof(env, argv[3], &hooks_type) != napi_ok) hooks_type = napi_undefined;
    const bool with_hooks = hooks_type != napi_undefined && hooks_type != napi_null;
    if (with_hooks && !format->call) {
        throw_vorn_error(env, ERR_STREAM_FLAGS);
        return nullptr;
    }
    if (with_hooks) {
        // Checked now, so that a bad hooks object fails the open.
        JsHooks check;
        if (js_hooks_read(env, argv[3], &check) != 0) return nullptr;
        js_hooks_free(&check);
    }
    StreamHandle* h = static_cast<StreamHandle*>(malloc(sizeof(StreamHandle)));
    if (!h) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return nullptr;
    }
    RenderStream* s = &h->stream;
    h->hooks = nullptr;
    stream_init(s, format->entry, format->skip_bom_flag, format->separated, parse_flags, flags);
    stream_split_tail(s);
    const int carry_ids = (flags & format->id_flags) != 0;
    if (format->call && (with_hooks || carry_ids)) stream_use_hooks(s, format->call, carry_ids);
    if (with_hooks && napi_create_reference(env, argv[3], 1, &h->hooks) != napi_ok) {
        stream_free(s);
        free(h);
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return nullptr;
    }
    napi_value handle;
    if (napi_create_external(env, h, finalize_stream, nullptr, &handle) != napi_ok) {
        if (h->hooks) napi_delete_reference(env, h->hooks);
        stream_free(s);
        free(h);
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return nullptr;
    }
    return handle;
}

napi_value js_stream_push(napi_env env, napi_callback_info info) {
    size_t argc = 2;
    napi_value argv[2];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    if (argc < 2) {
        throw_vorn_error(env, ERR_STREAM_ARGUMENTS);
        return nullptr;
    }
    RenderStream* s = stream_arg(env, argv[0]);
    if (!s) return nullptr;
    napi_valuetype type;
    if (napi_typeof(env, argv[1], &type) != napi_ok || type != napi_string) {
        throw_vorn_error(env, ERR_INVALID_CHUNK);
        return nullptr;
    }
    JsText chunk;
    if (read_js_string(env, argv[1], &chunk)) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return nullptr;
    }
    // A chunk of UINT32_MAX bytes or more comes back with that size.
    if (uint64_t(chunk.size) + s->text.size >= UINT32_MAX) {
        call_block_free(&chunk.block);
        throw_vorn_error(env, ERR_INPUT_TOO_LARGE);
        return nullptr;
    }
    JsHooks hooks;
    if (hooks_begin(env, s, &hooks) != 0) {
        call_block_free(&chunk.block);
        return nullptr;
    }
    StreamResult r;
    int rc = stream_push(s, chunk.block.data, chunk.size, &r);
    call_block_free(&chunk.block);
    js_hooks_free(&hooks);
    if (rc != 0) {
        throw_call_error(env, s->ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
        return nullptr;
    }
    return result_object(env, &r);
}

napi_value js_stream_position(napi_env env, napi_callback_info info) {
    size_t argc = 1;
    napi_value argv[1];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    RenderStream* s = argc < 1 ? nullptr : stream_arg(env, argv[0]);
    if (!s) return nullptr;
    napi_value obj, final_bytes, shown_bytes;
    napi_create_object(env, &obj);
    // Offsets count UTF-8 bytes, not JavaScript string units: "é" is 2 here but has length 1 in
    // JavaScript.
    napi_create_uint32(env, s->final_end, &final_bytes);
    napi_create_uint32(env, s->shown_end, &shown_bytes);
    napi_set_named_property(env, obj, "final", final_bytes);
    napi_set_named_property(env, obj, "shown", shown_bytes);
    return obj;
}

napi_value js_stream_end(napi_env env, napi_callback_info info) {
    size_t argc = 1;
    napi_value argv[1];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    if (argc < 1) {
        throw_vorn_error(env, ERR_MISSING_ARGUMENT);
        return nullptr;
    }
    RenderStream* s = stream_arg(env, argv[0]);
    if (!s) return nullptr;
    bool was_ended = s->ended;
    JsHooks hooks;
    if (hooks_begin(env, s, &hooks) != 0) return nullptr;
    StreamResult r;
    int rc = stream_end(s, &r);
    js_hooks_free(&hooks);
    if (rc != 0) {
        throw_call_error(env, was_ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
        return nullptr;
    }
    return result_object(env, &r);
}

void register_stream(napi_env env, napi_value exports) {
    napi_value obj, key, description;
    napi_create_object(env, &obj);
    const napi_property_descriptor props[] = {
        {"streamOpen", nullptr, js_stream_open, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"streamPush", nullptr, js_stream_push, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"streamEnd", nullptr, js_stream_end, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"streamPosition", nullptr, js_stream_position, nullptr, nullptr, nullptr, napi_default,
         nullptr},
    };
    napi_define_properties(env, obj, sizeof props / sizeof props[0], props);
    napi_create_string_utf8(env, "vorn.stream", NAPI_AUTO_LENGTH, &description);
    // Each call creates a new, unique symbol, so a script can only find it by looking through the
    // symbols of exports for this description.
    napi_create_symbol(env, description, &key);
    napi_set_property(env, exports, key, obj);
}
