// The WebAssembly module's exports: the JavaScript functions and the stream
// over byte blocks in the module's memory, with the native binding's rules
// for arguments and its one table of errors (binding/error_table.h,
// binding/flag_table.h). The loader (wasm/backend.js) says what kind each
// argument is, copies the text in and makes the JavaScript values; nothing
// lives between calls but the streams the loader holds.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "binding/error_table.h"
#include "binding/flag_table.h"
#include "heal/heal.h"
#include "heal/output.h"
#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/common/entry.h"
#include "render/common/hooks.h"
#include "render/common/utf8.h"
#include "render/html/html.h"
#include "render/markdown/markdown.h"
#include "render/meta/meta.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"
#include "render/text/text.h"

// The loader's calls into the caller's hooks (see HostResult below).
extern "C" {
[[clang::import_module("vorn"), clang::import_name("highlight")]] int32_t host_highlight(
    const char* code, uint32_t code_size, const char* language, uint32_t language_size,
    const char* info, uint32_t info_size, HookText* out);
[[clang::import_module("vorn"), clang::import_name("rewrite_url")]] int32_t host_rewrite_url(
    uint32_t kind, const char* url, uint32_t url_size, HookText* out);
}

namespace {

// What the loader tells of one JavaScript argument.
enum ArgKind : uint32_t {
    ARG_UNDEFINED,  // undefined, or not passed
    ARG_NULL,
    ARG_NUMBER,  // its value comes as a double beside the kind
    ARG_STRING,  // its UTF-8 is in the module's memory
    ARG_BYTES,   // a Uint8Array, copied into the module's memory
    ARG_OTHER,
};

// A call's result: VornErrorId, or CALL_OK.
constexpr int32_t CALL_OK = -1;

// What a call hands back: blocks the loader frees with vorn_free, and their
// lengths. A stream result has two (append, tail), the reset bit and how
// much earlier output stays.
struct CallResult {
    char* data;
    uint32_t size;
    char* tail;
    uint32_t tail_size;
    uint32_t reset;
    uint32_t failure;  // VornErrorId when the text is too long for a JavaScript string
    uint32_t keep;     // stream: UTF-16 units of the output appended before that stay
    const char* head;  // stream: the head's new bytes (the stream's, not freed)
    uint32_t head_size;
    uint32_t head_restart;  // stream: the previous head is dropped
};

// One flag argument as the binding's read_flags takes it: undefined or null
// is `fallback`, a number must hold only `known` bits, anything else is no
// number of flags.
int32_t read_flag_arg(uint32_t kind, double value, uint32_t known, uint32_t fallback,
                      VornErrorId invalid, uint32_t* flags) {
    if (kind == ARG_UNDEFINED || kind == ARG_NULL) {
        *flags = fallback;
        return CALL_OK;
    }
    if (kind != ARG_NUMBER) return ERR_INVALID_OPTIONS;
    return flag_number_ok(value, known, flags) ? CALL_OK : invalid;
}

// The loader's calls into the caller's hooks: the texts in the module's
// memory, and *out set to the hook's string (copied in by the loader, valid
// until its next call) for HOOK_REPLACE. Besides HookResult they return
// HOST_BAD_RESULT (the hook returned something other than a string,
// undefined or null) or HOST_NO_MEMORY; when a hook throws, the loader keeps
// its exception and returns HOOK_FAILED.
enum HostResult : int32_t { HOST_BAD_RESULT = 2, HOST_NO_MEMORY = 3 };

// A call's hooks as the loader lays them out: which functions the caller
// gave and the string options.
enum HookFunctions : uint32_t { HOOK_HIGHLIGHT = 1, HOOK_REWRITE_URL = 2 };
struct HookArgs {
    uint32_t functions;  // HookFunctions bits
    HookText link_target;
    HookText link_rel;
    HookText heading_id_prefix;
    uint32_t toc_levels;  // 0: the renderer's default
};

// The hooks of one call, and the error a host call failed with.
struct CallHooks {
    RenderHooks hooks;  // userdata is this record
    int32_t failure;    // VornErrorId, or CALL_OK
};

int hook_outcome(CallHooks* h, int32_t r) {
    if (r == HOST_BAD_RESULT || r == HOST_NO_MEMORY) {
        h->failure = r == HOST_BAD_RESULT ? ERR_HOOK_RESULT : ERR_ALLOCATION_FAILED;
        return HOOK_FAILED;
    }
    return r;
}

int call_highlight(void* userdata, HookText code, HookText language, HookText info, HookText* out) {
    return hook_outcome(static_cast<CallHooks*>(userdata),
                        host_highlight(code.data, code.size, language.data, language.size,
                                       info.data, info.size, out));
}

int call_rewrite_url(void* userdata, UrlKind kind, HookText url, HookText* out) {
    return hook_outcome(static_cast<CallHooks*>(userdata),
                        host_rewrite_url(kind, url.data, url.size, out));
}

// The renderer's hooks for the loader's `args`, reporting to `h`.
RenderHooks render_hooks_of(const HookArgs* args, CallHooks* h) {
    return RenderHooks{
        .userdata = h,
        .highlight = args->functions & HOOK_HIGHLIGHT ? call_highlight : nullptr,
        .rewrite_url = args->functions & HOOK_REWRITE_URL ? call_rewrite_url : nullptr,
        .link_target = args->link_target,
        .link_rel = args->link_rel,
        .heading_id_prefix = args->heading_id_prefix,
        .toc_levels = args->toc_levels,
        .heading_ids = nullptr,
    };
}

// How one JavaScript function calls its entry, in the order of the
// loader's function list.
struct CallShape {
    RenderCall entry;
    const char* format;    // whose flag bits a number may hold; null: no flags (heal)
    uint32_t fixed_flags;  // always set: the Meta variants' trailer bit
    VornErrorId failure;   // the entry failed
};

int heal_entry(const char* input, uint32_t size, OutputFn output, void* userdata,
               const CallOptions* options) {
    return heal_markdown(input, size, output, userdata, options->parse_flags);
}

constexpr CallShape CALLS[] = {
    {render_html_call, "html", 0, ERR_PARSE_FAILED},
    {render_html_call, "html", HTML_META, ERR_PARSE_FAILED},
    {render_ast_call, "ast", 0, ERR_PARSE_FAILED},
    {render_ansi_call, "ansi", 0, ERR_PARSE_FAILED},
    {render_ansi_call, "ansi", ANSI_META, ERR_PARSE_FAILED},
    {render_meta_call, "meta", 0, ERR_PARSE_FAILED},
    {render_text_call, "text", 0, ERR_PARSE_FAILED},
    {render_markdown_call, "markdown", 0, ERR_PARSE_FAILED},
    {heal_entry, nullptr, 0, ERR_HEAL_FAILED},
};

// Bytes that are not UTF-8 are rendered as U+FFFD, as the native module
// renders a Buffer: *owned is the repaired copy (null when the input was
// valid). 0, or -1 when the copy cannot be made.
int repair_input(const char** input, uint32_t* size, char** owned) {
    *owned = nullptr;
    uint32_t valid = utf8_valid_prefix(*input, *size);
    if (valid == *size) return 0;
    OutputBuffer fixed = {};
    output_buffer_append(*input, valid, &fixed);
    utf8_repair(*input + valid, *size - valid, output_buffer_append, &fixed);
    if (fixed.failed) {
        free(fixed.data);
        return -1;
    }
    *owned = fixed.data;
    *input = fixed.data ? fixed.data : "";
    *size = fixed.size;
    return 0;
}

// The append and tail of one push or end as blocks of their own.
void take_stream_result(StreamResult* r, CallResult* result) {
    result->data = r->append.data;
    result->size = r->append.size;
    result->tail = r->tail.data;
    result->tail_size = r->tail.size;
    result->reset = r->reset != 0;
    result->failure = ERR_PARSE_FAILED;
    result->keep = uint32_t(r->keep_units);
    result->head = r->head;
    result->head_size = r->head_size;
    result->head_restart = r->head_restart != 0;
}

}  // namespace

extern "C" {

// Blocks of the module's memory for the loader's arguments and results.
[[clang::export_name("vorn_alloc")]] void* vorn_alloc(uint32_t size) {
    return malloc(size ? size : 1);
}

[[clang::export_name("vorn_free")]] void vorn_free(void* block) {
    free(block);
}

// Row `id` of the error table: at[0] its code, at[1] its message (both
// NUL-terminated), at[2] 1 for a TypeError. 0, or -1 past the table.
[[clang::export_name("vorn_error_row")]] int32_t vorn_error_row(uint32_t id, uint32_t* at) {
    if (id >= ERR_COUNT) return -1;
    const VornError& e = vorn_error(VornErrorId(id));
    at[0] = uint32_t(reinterpret_cast<uintptr_t>(e.code));
    at[1] = uint32_t(reinterpret_cast<uintptr_t>(e.message));
    at[2] = e.type_error;
    return 0;
}

// Function `id` of CALLS with `argc` JavaScript arguments: the first of
// kind `input_kind` (a string's or byte array's `size` bytes at `input`,
// owned by the caller; null with a size when they could not be copied),
// the second and third of kinds `kind1`, `kind2` with number values
// `value1`, `value2`, the fourth the hooks (`hook_args`, null when the
// loader found the argument no hooks object). The binding's order: a
// missing argument, the flags, the hooks, then the document. An exception a
// hook threw is the loader's to throw, whatever this returns.
[[clang::export_name("vorn_call")]] int32_t vorn_call(uint32_t id, uint32_t argc,
                                                      uint32_t input_kind, const char* input,
                                                      uint32_t size, uint32_t kind1, double value1,
                                                      uint32_t kind2, double value2,
                                                      const HookArgs* hook_args,
                                                      CallResult* result) {
    *result = CallResult{};
    if (id >= sizeof CALLS / sizeof CALLS[0]) return ERR_PARSE_FAILED;
    const CallShape& shape = CALLS[id];
    if (argc == 0) return ERR_MISSING_ARGUMENT;
    CallOptions options = {.render_flags = 0, .parse_flags = MODULE_PARSE_FLAGS, .hooks = nullptr};
    int32_t rc = CALL_OK;
    if (shape.format && argc >= 2)
        rc = read_flag_arg(kind1, value1, format_flag_mask(shape.format), 0, ERR_INVALID_FLAGS,
                           &options.render_flags);
    if (rc == CALL_OK && argc >= 3)
        rc = read_flag_arg(kind2, value2, format_flag_mask("parse"), MODULE_PARSE_FLAGS,
                           ERR_INVALID_PARSE_FLAGS, &options.parse_flags);
    if (rc != CALL_OK) return rc;
    options.render_flags |= shape.fixed_flags;
    CallHooks hooks = {.hooks = {}, .failure = CALL_OK};
    if (shape.format && argc >= 4) {
        if (!hook_args) return ERR_INVALID_HOOKS;
        hooks.hooks = render_hooks_of(hook_args, &hooks);
        options.hooks = &hooks.hooks;
    }
    if (input_kind != ARG_STRING && input_kind != ARG_BYTES) return ERR_INVALID_ARGUMENT;
    if (!input && size) return ERR_ALLOCATION_FAILED;
    if (!input) input = "";
    char* owned = nullptr;
    if (input_kind == ARG_BYTES && repair_input(&input, &size, &owned))
        return ERR_ALLOCATION_FAILED;
    OutputBuffer out = {};
    // malloc and realloc report their failures as ENOMEM, which is how a
    // failed render is told from an allocation that failed inside it.
    errno = 0;
    rc = shape.entry(input, size, output_buffer_append, &out, &options);
    bool out_of_memory = errno == ENOMEM;
    free(owned);
    if (hooks.failure != CALL_OK || out.failed || rc != 0) {
        free(out.data);
        if (hooks.failure != CALL_OK) return hooks.failure;
        return out.failed || out_of_memory ? ERR_ALLOCATION_FAILED : shape.failure;
    }
    result->data = out.data;
    result->size = out.size;
    result->failure = shape.failure;
    return CALL_OK;
}

// A stream and its hooks: the block of HookArgs and their texts the loader
// made at its opening (owned by the stream from then on).
struct WasmStream {
    RenderStream stream;  // first: the stream calls take this record as the stream
    CallHooks hooks;      // failure: how the hook calls of the running call went
    HookArgs* hook_args;  // null when opened without hooks
};

// Opens a stream, as the binding's streamOpen: the format name (the first
// `name_size` bytes of its UTF-8 at `name`, read as the binding reads it: at
// most 15 bytes) when `name_kind` is ARG_STRING, then the renderer and
// parser flag arguments and the hooks: `hooks_kind` the kind of the fourth
// argument, `hook_args` its HookArgs (null when it is no hooks object),
// which the stream keeps. result->data is the stream, which
// vorn_stream_free releases.
[[clang::export_name("vorn_stream_open")]] int32_t vorn_stream_open(
    uint32_t argc, uint32_t name_kind, const char* name, uint32_t name_size, uint32_t kind1,
    double value1, uint32_t kind2, double value2, uint32_t hooks_kind, HookArgs* hook_args,
    CallResult* result) {
    *result = CallResult{};
    const bool with_hooks = argc >= 4 && hooks_kind != ARG_UNDEFINED && hooks_kind != ARG_NULL;
    int32_t rc = CALL_OK;
    if (argc < 1 || name_kind != ARG_STRING) rc = ERR_INVALID_FORMAT;
    char format_name[16] = {};
    uint32_t length = name_size < 15 ? name_size : 15;
    if (rc == CALL_OK) memcpy(format_name, name, length);
    // A name with a NUL in it ("html\0xyz") is no format's name.
    const StreamFormat* format =
        rc == CALL_OK && strlen(format_name) == length ? find_stream_format(format_name) : nullptr;
    if (rc == CALL_OK && !format) rc = ERR_UNKNOWN_FORMAT;
    uint32_t flags = 0;
    uint32_t parse_flags = MODULE_PARSE_FLAGS;
    if (rc == CALL_OK && argc >= 2)
        rc = read_flag_arg(kind1, value1, format_flag_mask(format->name), 0, ERR_INVALID_FLAGS,
                           &flags);
    if (rc == CALL_OK && argc >= 3)
        rc = read_flag_arg(kind2, value2, format_flag_mask("parse"), MODULE_PARSE_FLAGS,
                           ERR_INVALID_PARSE_FLAGS, &parse_flags);
    if (rc == CALL_OK && (flags & format->refused_flags)) rc = ERR_STREAM_FLAGS;
    if (rc == CALL_OK && with_hooks && !format->call) rc = ERR_STREAM_FLAGS;
    if (rc == CALL_OK && with_hooks && !hook_args) rc = ERR_INVALID_HOOKS;
    WasmStream* w = nullptr;
    if (rc == CALL_OK) {
        w = static_cast<WasmStream*>(malloc(sizeof(WasmStream)));
        if (!w) rc = ERR_ALLOCATION_FAILED;
    }
    if (rc != CALL_OK) {
        free(hook_args);
        return rc;
    }
    RenderStream* s = &w->stream;
    stream_init(s, format->entry, format->skip_bom_flag, format->separated, parse_flags, flags);
    stream_split_tail(s);
    w->hooks = CallHooks{.hooks = {}, .failure = CALL_OK};
    w->hook_args = with_hooks ? hook_args : nullptr;
    if (!with_hooks) free(hook_args);
    const int carry_ids = (flags & format->id_flags) != 0;
    if (format->call && (with_hooks || carry_ids)) stream_use_hooks(s, format->call, carry_ids);
    if (with_hooks) s->hooks = render_hooks_of(hook_args, &w->hooks);
    result->data = reinterpret_cast<char*>(w);
    return CALL_OK;
}

// The failure of a stream call: a hook's when one failed.
int32_t stream_failure(RenderStream* s, int32_t id) {
    int32_t hook = reinterpret_cast<WasmStream*>(s)->hooks.failure;
    return hook != CALL_OK ? hook : id;
}

[[clang::export_name("vorn_stream_free")]] void vorn_stream_free(RenderStream* s) {
    WasmStream* w = reinterpret_cast<WasmStream*>(s);
    stream_free(s);
    free(w->hook_args);
    free(w);
}

// The stream calls take the stream (null when the argument was no stream
// handle) and the argument count.

// Adds `n` bytes: the UTF-8 of a chunk of kind `kind` (null when they could
// not be copied).
[[clang::export_name("vorn_stream_push")]] int32_t vorn_stream_push(uint32_t argc, RenderStream* s,
                                                                    uint32_t kind,
                                                                    const char* bytes, uint32_t n,
                                                                    CallResult* result) {
    *result = CallResult{};
    if (argc < 2) return ERR_STREAM_ARGUMENTS;
    if (!s) return ERR_INVALID_STREAM;
    if (kind != ARG_STRING) return ERR_INVALID_CHUNK;
    if (!bytes && n) return ERR_ALLOCATION_FAILED;
    if (uint64_t(n) + s->text.size >= UINT32_MAX) return ERR_INPUT_TOO_LARGE;
    StreamResult r;
    reinterpret_cast<WasmStream*>(s)->hooks.failure = CALL_OK;
    if (stream_push(s, bytes ? bytes : "", n, &r) != 0)
        return stream_failure(s, s->ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
    take_stream_result(&r, result);
    return CALL_OK;
}

[[clang::export_name("vorn_stream_end")]] int32_t vorn_stream_end(uint32_t argc, RenderStream* s,
                                                                  CallResult* result) {
    *result = CallResult{};
    if (argc < 1) return ERR_MISSING_ARGUMENT;
    if (!s) return ERR_INVALID_STREAM;
    bool was_ended = s->ended;
    StreamResult r;
    reinterpret_cast<WasmStream*>(s)->hooks.failure = CALL_OK;
    if (stream_end(s, &r) != 0)
        return stream_failure(s, was_ended ? ERR_STREAM_ENDED : ERR_PARSE_FAILED);
    take_stream_result(&r, result);
    return CALL_OK;
}

// Where the stream stands: final and shown byte offsets into at[0], at[1].
[[clang::export_name("vorn_stream_position")]] int32_t vorn_stream_position(RenderStream* s,
                                                                            uint32_t* at) {
    if (!s) return ERR_INVALID_STREAM;
    at[0] = s->final_end;
    at[1] = s->shown_end;
    return CALL_OK;
}

}  // extern "C"
