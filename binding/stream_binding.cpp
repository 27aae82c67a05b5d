// The Node-API side of the stream renderer: a RenderStream behind an
// external handle, and the { append, tail, reset } objects of each call.
#include "binding/stream_binding.h"

#include <cstdlib>
#include <cstring>

#include "binding/errors.h"
#include "binding/flag_args.h"
#include "binding/js_string.h"
#include "parser/parser.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"

namespace {

void finalize_stream(napi_env, void* data, void*) {
    RenderStream* s = static_cast<RenderStream*>(data);
    stream_free(s);
    free(s);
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
    CallBlock text = {b->data, nullptr, 0};
    make_js_string(env, &text, b->size, 0, &v);
    b->data = nullptr;
    return v;
}

// { append, tail, reset, keep } from a call's result; frees its buffers.
napi_value result_object(napi_env env, StreamResult* r) {
    napi_value obj, reset;
    napi_create_object(env, &obj);
    napi_value append = string_of(env, &r->append);
    napi_value tail = string_of(env, &r->tail);
    if (!append || !tail) {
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
    return obj;
}

}  // namespace

napi_value js_stream_open(napi_env env, napi_callback_info info) {
    size_t argc = 3;
    napi_value argv[3];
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
    RenderStream* s = static_cast<RenderStream*>(malloc(sizeof(RenderStream)));
    if (!s) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return nullptr;
    }
    stream_init(s, format->entry, format->skip_bom_flag, format->separated, parse_flags, flags);
    napi_value handle;
    if (napi_create_external(env, s, finalize_stream, nullptr, &handle) != napi_ok) {
        stream_free(s);
        free(s);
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
    StreamResult r;
    int rc = stream_push(s, chunk.block.data, chunk.size, &r);
    call_block_free(&chunk.block);
    if (rc != 0) {
        throw_vorn_error(env, s->ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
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
    StreamResult r;
    if (stream_end(s, &r) != 0) {
        throw_vorn_error(env, was_ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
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
    napi_create_symbol(env, description, &key);
    napi_set_property(env, exports, key, obj);
}
