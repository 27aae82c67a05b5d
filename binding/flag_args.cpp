// The flag masks of the output formats (generated from the headers) and the
// reader of flag arguments.
#include "binding/flag_args.h"

#include <cstring>

#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/ast/ast.h"
#include "render/common/entry.h"
#include "render/html/html.h"
#include "render/meta/meta.h"

namespace {

struct FlagMask {
    const char* format;
    uint32_t bits;
};

constexpr FlagMask FLAG_MASKS[] = {
#include "binding/flag_masks.inc"
};

}  // namespace

uint32_t format_flag_mask(const char* format) {
    for (const FlagMask& m : FLAG_MASKS)
        if (!strcmp(m.format, format)) return m.bits;
    return 0;
}

int read_flags(napi_env env, napi_value arg, uint32_t known, uint32_t fallback, VornErrorId invalid,
               uint32_t* flags) {
    napi_valuetype type;
    if (napi_typeof(env, arg, &type) != napi_ok) type = napi_undefined;
    if (type == napi_undefined || type == napi_null) {
        *flags = fallback;
        return 0;
    }
    if (type != napi_number) {
        throw_vorn_error(env, ERR_INVALID_OPTIONS);
        return -1;
    }
    double value = -1;
    napi_get_value_double(env, arg, &value);
    // NaN fails the first test; -1, 1.5, Infinity and 2^32 the others.
    bool whole = value >= 0 && value <= double(UINT32_MAX) && value == double(uint32_t(value));
    if (!whole || (uint32_t(value) & ~known)) {
        throw_vorn_error(env, invalid);
        return -1;
    }
    *flags = uint32_t(value);
    return 0;
}
