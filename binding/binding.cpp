// The Node-API module: registers the JavaScript functions, copies their
// string argument, collects renderer output and throws on failure.
#include <node_api.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "binding/errors.h"
#include "binding/external.h"
#include "binding/flag_args.h"
#include "binding/hooks.h"
#include "binding/js_string.h"
#include "binding/stream_binding.h"
#include "heal/heal.h"
#include "heal/output.h"
#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/common/entry.h"
#include "render/common/utf8.h"
#include "render/html/html.h"
#include "render/markdown/markdown.h"
#include "render/meta/meta.h"
#include "render/text/text.h"

namespace {

enum ResultKind { RESULT_STRING, RESULT_BUFFER };

// The document handed to an entry: the bytes of a Uint8Array (Buffer)
// borrowed for the call or copied (`owned`), or the text of a string
// (`text`); both are freed after the call.
struct Input {
    const char* data;
    uint32_t size;
    char* owned;
    JsText text;
};

// Borrows the bytes of a Uint8Array; JavaScript cannot run during the
// call, so they stay put. Memory another thread may write (a
// SharedArrayBuffer) is copied instead. 0, or -1 with an exception thrown.
int read_bytes(napi_env env, napi_value arg, Input* in) {
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    napi_value backing;
    size_t offset = 0;
    if (napi_get_typedarray_info(env, arg, &type, &length, &data, &backing, &offset) != napi_ok ||
        type != napi_uint8_array) {
        throw_vorn_error(env, ERR_INVALID_ARGUMENT);
        return -1;
    }
    if (length >= UINT32_MAX) {
        throw_vorn_error(env, ERR_INPUT_TOO_LARGE);
        return -1;
    }
    const char* bytes = length ? static_cast<const char*>(data) : "";
    // Invalid UTF-8 is rendered as U+FFFD, as the CLI renders it: the bytes
    // are repaired into a copy (valid input, nearly all, is only scanned).
    uint32_t valid = utf8_valid_prefix(bytes, uint32_t(length));
    if (valid < length) {
        OutputBuffer fixed = {};
        output_buffer_append(bytes, valid, &fixed);
        utf8_repair(bytes + valid, uint32_t(length - valid), output_buffer_append, &fixed);
        if (fixed.failed) {
            free(fixed.data);
            throw_vorn_error(env, ERR_ALLOCATION_FAILED);
            return -1;
        }
        in->owned = fixed.data;
        in->data = fixed.data;
        in->size = fixed.size;
        return 0;
    }
    bool plain = false;
    napi_is_arraybuffer(env, backing, &plain);
    in->size = uint32_t(length);
    in->data = bytes;
    if (plain || length == 0) return 0;
    in->owned = static_cast<char*>(malloc(length));
    if (!in->owned) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return -1;
    }
    memcpy(in->owned, data, length);
    in->data = in->owned;
    return 0;
}

// Reads the first argument: a string is copied to a NUL-terminated heap
// block, a Uint8Array is read as UTF-8 in place. 0, or -1 with an
// exception thrown.
int read_input(napi_env env, napi_value arg, Input* in) {
    *in = Input{"", 0, nullptr, JsText{CallBlock{nullptr, nullptr, 0}, 0}};
    napi_valuetype type;
    if (napi_typeof(env, arg, &type) != napi_ok) type = napi_undefined;
    if (type == napi_object) {
        bool typed = false;
        napi_is_typedarray(env, arg, &typed);
        if (typed) return read_bytes(env, arg, in);
    }
    if (type != napi_string) {
        throw_vorn_error(env, ERR_INVALID_ARGUMENT);
        return -1;
    }
    if (read_js_string(env, arg, &in->text)) {
        throw_vorn_error(env, ERR_ALLOCATION_FAILED);
        return -1;
    }
    // The entries take 32-bit sizes; longer documents are refused clearly.
    if (in->text.size == UINT32_MAX) {
        throw_vorn_error(env, ERR_INPUT_TOO_LARGE);
        return -1;
    }
    in->data = in->text.block.data;
    in->size = in->text.size;
    return 0;
}

// Turns the collected output into the JavaScript result; throws `failure`
// when the value cannot be made (for instance a string too long for V8).
napi_value make_result(napi_env env, CallBlock* out, uint32_t size, uint32_t input_size,
                       ResultKind kind, VornErrorId failure) {
    napi_value value = nullptr;
    napi_status status;
    if (kind == RESULT_BUFFER) {
        // Copied into memory of V8's own, not wrapped: Node frees an
        // outside block of a Buffer only after the event loop turns, so a
        // synchronous loop of calls would hold every result it dropped.
        // The copy is freed by the collector at once, like a string's.
        void* bytes = nullptr;
        status = napi_create_buffer(env, size, &bytes, &value);
        if (status == napi_ok && size) call_block_copy_out(out, static_cast<char*>(bytes), size);
        call_block_free(out);
        if (status != napi_ok) failure = ERR_ALLOCATION_FAILED;
    } else {
        status = make_js_string(env, out, size, input_size, &value);
    }
    if (status != napi_ok) {
        // What making the value raised (such as V8's "Invalid string
        // length") is replaced by ours so callers see one message; the
        // caller checked that nothing was pending before.
        if (exception_pending(env)) {
            napi_value ignored;
            napi_get_and_clear_last_exception(env, &ignored);
        }
        throw_vorn_error(env, failure);
        return nullptr;
    }
    return value;
}

// How one JavaScript function calls its entry.
struct CallShape {
    RenderCall entry;
    bool takes_flags;      // false: a second argument is ignored (heal)
    uint32_t known_flags;  // renderer bits a number of flags may hold
    uint32_t fixed_flags;  // always set: the Meta variants' trailer bit
    ResultKind kind;
    VornErrorId failure;  // thrown when the entry fails
};

// Arguments: (markdown, renderer flags, parser flags, hooks). The third and
// fourth are passed only by index.js (the dialect option; the hook and
// string options); without them the parser flags are MODULE_PARSE_FLAGS
// and there are no hooks. index.js turns an options object into these numbers;
// here a second argument must be a number of the function's own bits (the
// Meta variants add their trailer bit to it).
napi_value call_entry(napi_env env, napi_callback_info info, const CallShape& shape) {
    size_t argc = 4;
    napi_value argv[4];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    if (argc == 0) {
        throw_vorn_error(env, ERR_MISSING_ARGUMENT);
        return nullptr;
    }
    CallOptions options = {.render_flags = 0, .parse_flags = MODULE_PARSE_FLAGS, .hooks = nullptr};
    if (shape.takes_flags && argc >= 2 &&
        read_flags(env, argv[1], shape.known_flags, 0, ERR_INVALID_FLAGS, &options.render_flags))
        return nullptr;
    if (argc >= 3 && read_flags(env, argv[2], format_flag_mask("parse"), MODULE_PARSE_FLAGS,
                                ERR_INVALID_PARSE_FLAGS, &options.parse_flags))
        return nullptr;
    options.render_flags |= shape.fixed_flags;
    // The fourth argument, from index.js: the call's hooks.
    JsHooks hooks;
    bool has_hooks = shape.takes_flags && argc >= 4;
    if (has_hooks) {
        if (js_hooks_read(env, argv[3], &hooks)) return nullptr;
        options.hooks = &hooks.hooks;
    }
    Input input;
    if (read_input(env, argv[0], &input)) {
        if (has_hooks) js_hooks_free(&hooks);
        return nullptr;
    }
    CallOutput out = {};
    // malloc and realloc report their failures as ENOMEM, which is how a
    // failed parse is told from an allocation that failed inside it (the
    // output sink keeps errno as it was where it retries).
    errno = 0;
    int rc = shape.entry(input.data, input.size, call_output_append, &out, &options);
    bool out_of_memory = errno == ENOMEM;
    free(input.owned);
    call_block_free(&input.text.block);
    if (has_hooks) js_hooks_free(&hooks);
    CallBlock result;
    uint32_t size = 0;
    bool grown = call_output_take(&out, &result, &size) == 0;
    // An exception raised during the render (by a caller's hook) is the
    // call's outcome, whatever the entry returned.
    if (exception_pending(env)) {
        call_block_free(&result);
        return nullptr;
    }
    if (!grown || rc != 0) {
        call_block_free(&result);
        // An output too large for a result fails like one V8 refuses.
        bool allocation = grown ? out_of_memory : !out.too_large;
        throw_vorn_error(env, allocation ? ERR_ALLOCATION_FAILED : shape.failure);
        return nullptr;
    }
    return make_result(env, &result, size, input.size, shape.kind, shape.failure);
}

// Shared body of the functions that take (markdown, optional flags) and
// return a string.
napi_value render_and_return_string(napi_env env, napi_callback_info info, RenderCall entry,
                                    const char* format) {
    return call_entry(env, info,
                      CallShape{.entry = entry,
                                .takes_flags = true,
                                .known_flags = format_flag_mask(format),
                                .fixed_flags = 0,
                                .kind = RESULT_STRING,
                                .failure = ERR_PARSE_FAILED});
}

// heal in the entry shape; of the call's options it takes the dialect only.
int heal_entry(const char* input, uint32_t size, OutputFn output, void* userdata,
               const CallOptions* options) {
    return heal_markdown(input, size, output, userdata, options->parse_flags);
}

napi_value js_render_to_html(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_html_call, "html");
}

napi_value js_render_to_html_meta(napi_env env, napi_callback_info info) {
    return call_entry(env, info,
                      CallShape{.entry = render_html_call,
                                .takes_flags = true,
                                .known_flags = format_flag_mask("html"),
                                .fixed_flags = HTML_META,
                                .kind = RESULT_BUFFER,
                                .failure = ERR_PARSE_FAILED});
}

napi_value js_render_to_ast(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_ast_call, "ast");
}

napi_value js_render_to_meta(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_meta_call, "meta");
}

napi_value js_render_to_ansi(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_ansi_call, "ansi");
}

napi_value js_render_to_ansi_meta(napi_env env, napi_callback_info info) {
    return call_entry(env, info,
                      CallShape{.entry = render_ansi_call,
                                .takes_flags = true,
                                .known_flags = format_flag_mask("ansi"),
                                .fixed_flags = ANSI_META,
                                .kind = RESULT_BUFFER,
                                .failure = ERR_PARSE_FAILED});
}

napi_value js_render_to_text(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_text_call, "text");
}

napi_value js_render_to_markdown(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_markdown_call, "markdown");
}

napi_value js_heal(napi_env env, napi_callback_info info) {
    return call_entry(env, info,
                      CallShape{.entry = heal_entry,
                                .takes_flags = false,
                                .known_flags = 0,
                                .fixed_flags = 0,
                                .kind = RESULT_STRING,
                                .failure = ERR_HEAL_FAILED});
}

napi_property_descriptor method(const char* name, napi_callback cb) {
    return napi_property_descriptor{name,    nullptr, cb,           nullptr,
                                    nullptr, nullptr, napi_default, nullptr};
}

}  // namespace

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) {
    return 8;
}

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
    // Registration order follows the public function list; later renderers
    // take their places between these as they arrive.
    const napi_property_descriptor props[] = {
        method("renderToHtml", js_render_to_html),
        method("renderToHtmlMeta", js_render_to_html_meta),
        method("renderToAST", js_render_to_ast),
        method("renderToAnsi", js_render_to_ansi),
        method("renderToAnsiMeta", js_render_to_ansi_meta),
        method("renderToMeta", js_render_to_meta),
        method("renderToText", js_render_to_text),
        method("renderToMarkdown", js_render_to_markdown),
        method("heal", js_heal),
    };
    napi_define_properties(env, exports, sizeof props / sizeof props[0], props);
    register_stream(env, exports);
    return exports;
}

}  // extern "C"
