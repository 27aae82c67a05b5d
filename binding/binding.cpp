// The Node-API module: registers the JavaScript functions, copies their
// string argument, collects renderer output and throws on failure.
#include <node_api.h>

#include <cstdlib>
#include <cstring>

#include "heal/heal.h"
#include "heal/output.h"
#include "parser/parser.h"
#include "render/common/entry.h"
#include "render/html/html.h"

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
    {"Expected a string as the first argument", "VORN_INVALID_ARGUMENT"},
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

// Reads the first argument into a NUL-terminated heap copy. Throws and
// returns null on failure.
char* copy_argument(napi_env env, napi_value arg, uint32_t* size) {
    napi_valuetype type;
    if (napi_typeof(env, arg, &type) != napi_ok || type != napi_string) {
        throw_error(env, "Expected a string as the first argument");
        return nullptr;
    }
    size_t length = 0;
    napi_get_value_string_utf8(env, arg, nullptr, 0, &length);
    // The entries take 32-bit sizes; longer documents are refused clearly.
    if (length >= UINT32_MAX) {
        throw_error(env, "Markdown document too large (4 GiB or more)");
        return nullptr;
    }
    char* input = static_cast<char*>(malloc(length + 1));
    if (!input) {
        throw_error(env, "Allocation failed");
        return nullptr;
    }
    size_t copied = 0;
    napi_get_value_string_utf8(env, arg, input, length + 1, &copied);
    *size = uint32_t(copied);
    return input;
}

// Turns the collected output into the JavaScript result; throws `failure`
// when the value cannot be made (for instance a string too long for V8).
napi_value make_result(napi_env env, OutputBuffer* out, ResultKind kind, const char* failure) {
    napi_value value = nullptr;
    napi_status status;
    const char* data = out->data ? out->data : "";
    if (kind == RESULT_BUFFER)
        status = napi_create_buffer_copy(env, out->size, data, nullptr, &value);
    else
        status = napi_create_string_utf8(env, data, out->size, &value);
    free(out->data);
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
    uint32_t size = 0;
    char* input = copy_argument(env, argv[0], &size);
    if (!input) return nullptr;
    uint32_t flags = 0;
    if ((shape.reads_flags || argc >= 3) && argc >= 2 &&
        napi_get_value_uint32(env, argv[1], &flags) != napi_ok)
        flags = 0;
    flags |= shape.fixed_flags;
    uint32_t parse_flags = MODULE_PARSE_FLAGS;
    if (argc >= 3 && napi_get_value_uint32(env, argv[2], &parse_flags) != napi_ok)
        parse_flags = MODULE_PARSE_FLAGS;
    OutputBuffer out = {};
    int rc = shape.entry(input, size, output_buffer_append, &out, parse_flags, flags);
    free(input);
    if (rc != 0 || out.failed) {
        free(out.data);
        throw_error(env, shape.failure);
        return nullptr;
    }
    return make_result(env, &out, shape.kind, shape.failure);
}

// Shared body of the functions that take (markdown, optional flags) and
// return a string.
napi_value render_and_return_string(napi_env env, napi_callback_info info, RenderEntry entry) {
    return call_entry(env, info, CallShape{entry, 1, 0, RESULT_STRING, "Markdown parsing failed"});
}

// heal in the entry shape; it takes no flags.
int heal_entry(const char* input, uint32_t size, OutputFn output, void* userdata, uint32_t,
               uint32_t) {
    return heal_markdown(input, size, output, userdata);
}

napi_value js_render_to_html(napi_env env, napi_callback_info info) {
    return render_and_return_string(env, info, render_html);
}

napi_value js_render_to_html_meta(napi_env env, napi_callback_info info) {
    return call_entry(
        env, info, CallShape{render_html, 0, HTML_META, RESULT_BUFFER, "Markdown parsing failed"});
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
        method("heal", js_heal),
    };
    napi_define_properties(env, exports, sizeof props / sizeof props[0], props);
    return exports;
}

}  // extern "C"
