// The reader of flag arguments.
#include "binding/flag_args.h"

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
    // Starts at -1, which flag_number_ok refuses, so a failed read throws `invalid` instead of
    // passing as 0.
    double value = -1;
    napi_get_value_double(env, arg, &value);
    // With `known` 5, a value of 4 is stored in *flags; 2 leaves *flags unwritten and throws.
    if (!flag_number_ok(value, known, flags)) {
        throw_vorn_error(env, invalid);
        return -1;
    }
    return 0;
}
