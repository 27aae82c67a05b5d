// Reading the parser's detail records safely in every renderer.
#pragma once

// Detail records may be null (or absent for hand-driven callers); reading a
// zero record instead keeps every block type's output well defined.
template <typename T>
const T* detail_or_zero(const void* detail) {
    static constexpr T zero = {};
    return detail ? static_cast<const T*>(detail) : &zero;
}
