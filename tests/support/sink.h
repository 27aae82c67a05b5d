// Recording sink for parser tests and the fuzzer: records every callback as
// a readable line and checks the callback contract (parser/CONTRACT.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parser/parser.h"

struct SinkOptions {
    uint32_t flags = 0;  // ParseFlags
    int stop_at = -1;    // index of the callback that returns stop_value (-1: never)
    int stop_value = 1;
    bool record = true;  // false: only check the contract (deep inputs, fuzzing)
};

struct SinkFrame {
    int is_span;
    int type;
    const void* detail;  // as passed to enter (leaf blocks keep the pointer)
    std::string detail_text;
    int tight;                  // lists: the tightness reported at enter
    uint32_t beg = 0, end = 0;  // PARSE_SOURCE_POSITIONS: the block's range (else the parent's)
};

struct RecordingSink {
    const char* doc = nullptr;  // the parsed document, for offset checks
    uint32_t doc_size = 0;
    SinkOptions options;
    std::vector<std::string> lines;   // one per callback, indented by depth
    std::string compact;              // "(UL tight=1 '-' (LI \"a\"))" form, texts merged
    std::vector<std::string> errors;  // contract violations
    std::vector<std::string> logs;    // log_message calls
    std::vector<SinkFrame> stack;
    int calls = 0;
    bool stopped = false;        // a callback returned non-zero
    bool doc_left = false;       // leave_block(BLOCK_DOC) was seen
    int last_text_type = -1;     // for merging texts in `compact`
    bool range_pending = false;  // a source_range waits for its enter_block
    uint32_t range_beg = 0, range_end = 0;
    bool footnote_section_open = false;  // inside BLOCK_FOOTNOTES
    bool footnote_section_done = false;  // BLOCK_FOOTNOTES was left
    unsigned footnotes_seen = 0;         // BLOCK_FOOTNOTE_DEF entered so far
};

// The sink's callback record (userdata: the RecordingSink).
ParseCallbacks sink_callbacks(uint32_t flags);

// Parses `text` into the sink; returns parse_markdown's result. After a
// normal return the sink also checks that every enter was left.
int sink_parse(RecordingSink* sink, const char* text, uint32_t size, const SinkOptions& options);

// Convenience: parse and return the compact form; violations are appended
// to the result as "!! message" so that a test comparing it fails loudly.
std::string sink_compact(const std::string& text, uint32_t flags);

// The readable name of a block, span or text type ("UL", "EM", "SOFTBR").
const char* sink_block_name(int type);
const char* sink_span_name(int type);
const char* sink_text_name(int type);
