// The errors the module throws to JavaScript: one enum indexing one table of
// codes and messages, shared by the render functions and the stream. Free
// of Node-API, so the WebAssembly glue (wasm/) throws from the same table.
#pragma once

enum VornErrorId {
    ERR_MISSING_ARGUMENT,
    ERR_INVALID_ARGUMENT,
    ERR_INPUT_TOO_LARGE,
    ERR_ALLOCATION_FAILED,
    ERR_PARSE_FAILED,
    ERR_HEAL_FAILED,
    ERR_INVALID_OPTIONS,
    ERR_INVALID_FLAGS,
    ERR_INVALID_PARSE_FLAGS,
    ERR_INVALID_FORMAT,
    ERR_UNKNOWN_FORMAT,
    ERR_STREAM_FLAGS,
    ERR_INVALID_STREAM,
    ERR_STREAM_ARGUMENTS,
    ERR_INVALID_CHUNK,
    ERR_STREAM_ENDED,
    ERR_INVALID_HOOKS,
    ERR_HOOK_RESULT,
    ERR_COUNT
};

// One row of the table: the `code` property, the message, and whether the
// error is a TypeError (a wrong argument) or a plain Error (a failure).
struct VornError {
    VornErrorId id;
    const char* code;
    const char* message;
    bool type_error;
};

// The row of an error.
const VornError& vorn_error(VornErrorId id);
