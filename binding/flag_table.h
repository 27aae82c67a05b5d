// Flag numbers of the JavaScript functions: which bits each format reads,
// and the rule a number of flags must meet. Free of Node-API, so the
// WebAssembly glue (wasm/) checks flags by the same rule.
#pragma once

#include <cstdint>

// The renderer bits `format` reads ("parse": every parser flag bit); 0 for
// a name the generated table lacks.
uint32_t format_flag_mask(const char* format);

// Whether `value` is a whole number from 0 to 2^32 - 1 made of `known`
// bits; *flags is set to it then.
bool flag_number_ok(double value, uint32_t known, uint32_t* flags);
