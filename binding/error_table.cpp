// The table of the module's errors.
#include "binding/error_table.h"

namespace {

// Codes are part of the API (callers branch on them); messages stay as
// they were when codes were added.
constexpr VornError ERRORS[] = {
    {ERR_MISSING_ARGUMENT, "VORN_MISSING_ARGUMENT", "Expected 1 argument", false},
    {ERR_INVALID_ARGUMENT, "VORN_INVALID_ARGUMENT",
     "Expected a string or Buffer as the first argument", false},
    {ERR_INPUT_TOO_LARGE, "VORN_INPUT_TOO_LARGE", "Markdown document too large (4 GiB or more)",
     false},
    {ERR_ALLOCATION_FAILED, "VORN_ALLOCATION_FAILED", "Allocation failed", false},
    {ERR_PARSE_FAILED, "VORN_PARSE_FAILED", "Markdown parsing failed", false},
    {ERR_HEAL_FAILED, "VORN_HEAL_FAILED", "Markdown heal failed", false},
    {ERR_INVALID_OPTIONS, "VORN_INVALID_OPTIONS",
     "Expected an options object or a number of flags as the second argument", true},
    {ERR_INVALID_FLAGS, "VORN_INVALID_FLAGS",
     "Renderer flags must be a whole number made of the renderer's own flag bits", true},
    {ERR_INVALID_PARSE_FLAGS, "VORN_INVALID_FLAGS",
     "Parser flags must be a whole number made of parser flag bits", true},
    {ERR_INVALID_FORMAT, "VORN_INVALID_FORMAT", "Expected a format name", true},
    {ERR_UNKNOWN_FORMAT, "VORN_UNKNOWN_FORMAT", "Unknown stream format", false},
    {ERR_STREAM_FLAGS, "VORN_STREAM_FLAGS", "Flags not supported by a stream", false},
    {ERR_INVALID_STREAM, "VORN_INVALID_STREAM", "Expected a stream handle", true},
    {ERR_STREAM_ARGUMENTS, "VORN_MISSING_ARGUMENT", "Expected 2 arguments", false},
    {ERR_INVALID_CHUNK, "VORN_INVALID_CHUNK", "Expected a string chunk", true},
    {ERR_STREAM_ENDED, "VORN_STREAM_ENDED", "Stream already ended", false},
    {ERR_INVALID_HOOKS, "VORN_INVALID_OPTION",
     "Hooks must be functions and link attributes and id prefixes strings", true},
    {ERR_HOOK_RESULT, "VORN_INVALID_HOOK_RESULT",
     "A highlight or rewriteUrl hook must return a string, undefined or null", true},
};

// Compares each row's id with its position, so vorn_error can use an id directly as an index
// instead of searching. With ERR_PARSE_FAILED (4) and ERR_HEAL_FAILED (5) swapped, the row at
// position 4 would hold id 5 and the check would return false.
constexpr bool rows_in_enum_order() {
    int i = 0;
    for (const VornError& e : ERRORS)
        if (e.id != i++) return false;
    // The loop alone would accept a table that ends early, as the rows present still match. Here i
    // equals the number of rows: without the last one, ERR_HOOK_RESULT, it would be 17 against an
    // ERR_COUNT of 18.
    return i == ERR_COUNT;
}
static_assert(rows_in_enum_order(), "ERRORS has one row per VornErrorId, in enum order");

}  // namespace

// Plain indexing without a range check: id must be a real error, below ERR_COUNT, which is itself
// no row. The reference points into the constant table, so callers may keep it and must not free
// its strings.
const VornError& vorn_error(VornErrorId id) {
    return ERRORS[id];
}
