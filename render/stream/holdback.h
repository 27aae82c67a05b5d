// What the stream view holds back at the end of the open tail: bytes whose
// meaning the next bytes decide, so that they are not shown in a form they
// will not keep.
#pragma once

#include <cstdint>

// Bytes of the tail t[0, size) to show; the rest is held back until more
// text arrives (at the end of the stream nothing is held). `fence_before`:
// the text before t, from the tail's start, leaves a backtick fence open by
// the count fence_open_at makes (t then starts at a line start).
uint32_t stream_hold_back(const char* t, uint32_t size, bool fence_before = false);

// Bytes of t[0, size) without a UTF-8 sequence cut at the end: the cut
// lies before a lead byte, where no character and no invalid sequence of
// the whole text can straddle it.
uint32_t whole_characters(const char* t, uint32_t size);
