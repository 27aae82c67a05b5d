// Flag numbers from JavaScript arguments: the one reader that refuses
// anything but a number of the bits a format reads (binding/flag_table.h).
#pragma once

#include <node_api.h>

#include <cstdint>

#include "binding/errors.h"
#include "binding/flag_table.h"

// Reads an optional flag number: undefined or null gives `fallback`; a whole
// number from 0 to 2^32 - 1 made of `known` bits gives itself; a number
// outside that throws `invalid`, and a value that is no number at all
// ERR_INVALID_OPTIONS. 0, or -1 with an exception thrown.
int read_flags(napi_env env, napi_value arg, uint32_t known, uint32_t fallback, VornErrorId invalid,
               uint32_t* flags);
