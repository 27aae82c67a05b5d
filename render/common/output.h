// The output sink shared by every renderer, heal and the binding.
#pragma once

#include <cstdint>

// Delivers `size` bytes that immediately follow the bytes of the previous call.
typedef void (*OutputFn)(const char* bytes, uint32_t size, void* userdata);
