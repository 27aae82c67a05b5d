// The Node-API module: registers the JavaScript functions, copies their
// string argument, collects renderer output and throws on failure.
#include <node_api.h>

#include <cstdlib>
#include <cstring>

#include "binding/external.h"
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

// Every message thrown to JavaScript has a stable `code` property, so
// callers can branch without matching the text.
struct ErrorCode {
    const char* message;
    const char* code;
};

constexpr ErrorCode kErrorCodes[] = {
    {"Expected 1 argument", "VORN_MISSING_ARGUMENT"},
    {"Expected a string or Buffer as the first argument", "VORN_INVALID_ARGUMENT"},
    {"Markdown document too large (4 GiB or more)", "VORN_INPUT_TOO_LARGE"},
    {"Allocation failed", "VORN_ALLOCATION_FAILED"},
    {"Markdown parsing failed", "VORN_PARSE_FAILED"},
    {"Markdown heal failed", "VORN_HEAL_FAILED"},
};

// Throws a JavaScript Error with `message` and its code from kErrorCodes.
void throw_error(napi_env env, const char* message) {
    const char* code = nullptr;
    for (const ErrorCode& e : kErrorCodes)
        if (!strcmp(e.message, message)) code = e.code;
    napi_throw_error(env, code, message);
}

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
        throw_error(env, "Expected a string or Buffer as the first argument");
        return -1;
    }
    if (length >= UINT32_MAX) {
        throw_error(env, "Markdown document too large (4 GiB or more)");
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
            throw_error(env, "Allocation failed");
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
        throw_error(env, "Allocation failed");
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
        throw_error(env, "Expected a string or Buffer as the first argument");
        return -1;
    }
    if (read_js_string(env, arg, &in->text)) {
        throw_error(env, "Allocation failed");
        return -1;
    }
    // The entries take 32-bit sizes; longer documents are refused clearly.
    if (in->text.size == UINT32_MAX) {
        throw_error(env, "Markdown document too large (4 GiB or more)");
        return -1;
    }
    in->data = in->text.block.data;
    in->size = in->text.size;
    return 0;
}

// Turns the collected output into the JavaScript result; throws `failure`
// when the value cannot be made (for instance a string too long for V8).
napi_value make_result(napi_env env, CallBlock* out, uint32_t size, uint32_t input_size,
                       ResultKind kind, const char* failure) {
    napi_value value = nullptr;
    napi_status status;
    if (kind == RESULT_BUFFER) {
        status = napi_ok;
        if (make_external(env, out, size, EXTERNAL_BUFFER, &value))
            status =
                napi_create_buffer_copy(env, size, out->data ? out->data : "", nullptr, &value);
        call_block_free(out);
    } else {
        status = make_js_string(env, out, size, input_size, &value);
    }
    if (status != napi_ok) {
        // A pending exception (such as V8's "Invalid string length") is
        // replaced by ours so callers see one message.
        bool pending = false;
        napi_is_exception_pending(env, &pending);
        if (pending) {
            napi_value ignored;
            napi_get_and_clear_last_exception(env, &ignored);
        }
        throw_error(env, failure);
        return nullptr;
    }
    return value;
}

// How one JavaScript function calls its entry.
struct CallShape {
    RenderEntry entry;
    int reads_flags;       // 1: optional second argument holds renderer flags
    uint32_t fixed_flags;  // used when reads_flags is 0
    ResultKind kind;
    const char* failure;  // message thrown when the entry fails
};

// Arguments: (markdown, renderer flags, parser flags). The third is passed
// only by index.js (the dialect option); without it the parser flags are
// MODULE_PARSE_FLAGS. The fixed-flag functions ignore a second argument
// unless a third is given: then it holds extra renderer flags.
napi_value call_entry(napi_env env, napi_callback_info info, const CallShape& shape) {
    size_t argc = 3;
    napi_value argv[3];
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    if (argc == 0) {
        throw_error(env, "Expected 1 argument");
        return nullptr;
    }
    Input input;
    if (read_input(env, argv[0], &input)) return nullptr;
    uint32_t flags = 0;
    if ((shape.reads_flags || argc >= 3) && argc >= 2 &&
        napi_get_value_uint32(env, argv[1], &flags) != napi_ok)
        flags = 0;
    flags |= shape.fixed_flags;
    uint32_t parse_flags = MODULE_PARSE_FLAGS;
    if (argc >= 3 && napi_get_value_uint32(env, argv[2], &parse_flags) != napi_ok)
        parse_flags = MODULE_PARSE_FLAGS;
    CallOutput out = {};
    int rc = shape.entry(input.data, input.size, call_output_append, &out, parse_flags, flags);
    free(input.owned);
    call_block_free(&input.text.block);
    CallBlock result;
    uint32_t size = 0;
    if (call_output_take(&out, &result, &size) || rc != 0) {
        call_block_free(&result);
        throw_error(env, shape.failure);
        return nullptr;
    }
    return make_result(env, &result, size, input.size, shape.kind, shape.failure);
}

// Shared body of the functions that take (markdown, optional flags) and
// return a string.
napi_value render_and_return_string(napi_env env, napi_callback_info info, RenderEntry entry) {
    return call_entry(env, info, CallShape{entry, 1, 0, RESULT_STRING, "Markdown parsing failed"});
}

// heal in the entry shape; it takes the parser flags of the dialect only.
int heal_entry(const char* input, uint32_t size, OutputFn output, void* userdata,
               uint32_t parse_flags, uint32_t) {
    return heal_markdown(input, size, output, userdata, parse_flags);
}

napi_value js_render_to_html(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_html);
}

napi_value js_render_to_html_meta(napi_env env, napi_callback_info info) {
    return call_entry(
        env, info, CallShape{render_html, 0, HTML_META, RESULT_BUFFER, "Markdown parsing failed"});
}

napi_value js_render_to_ast(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_ast);
}

napi_value js_render_to_meta(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_meta);
}

napi_value js_render_to_ansi(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_ansi);
}

napi_value js_render_to_ansi_meta(napi_env env, napi_callback_info info) {
    return call_entry(
        env, info, CallShape{render_ansi, 0, ANSI_META, RESULT_BUFFER, "Markdown parsing failed"});
}

napi_value js_render_to_text(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_text);
}

napi_value js_render_to_markdown(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_markdown);
}

napi_value js_heal(napi_env env, napi_callback_info info) {
    return call_entry(env, info,
                      CallShape{heal_entry, 0, 0, RESULT_STRING, "Markdown heal failed"});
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
