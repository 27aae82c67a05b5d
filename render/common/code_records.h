// Code-block position records and their JSON form, shared by the renderers
// that append the code-block metadata trailer (HTML and ANSI).
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/writer.h"

// Inline sizes keep a record fixed-size; longer names are cut.
constexpr uint32_t CODE_RECORD_LANGUAGE_MAX = 63;
constexpr uint32_t CODE_RECORD_FILENAME_MAX = 255;

struct CodeBlockRecord {
    uint32_t start;  // output byte offset right after the block's opening markup
    uint32_t end;    // output byte offset right before its closing markup
    char language[CODE_RECORD_LANGUAGE_MAX + 1];  // raw language bytes, cut
    uint32_t language_size;
    char filename[CODE_RECORD_FILENAME_MAX + 1];  // raw file name bytes, cut
    uint32_t filename_size;
    uint32_t* highlights;  // owned copy of the highlighted line numbers
    uint32_t highlight_count;
};

// Zeroes *r, sets start and copies language, file name and highlights from
// the detail (raw bytes, not decoded). A failed highlight copy leaves the
// record without highlights.
void code_record_start(CodeBlockRecord* r, const CodeDetail* detail, uint32_t start);

void code_record_free(CodeBlockRecord* r);

// Writes "{"s":..,"e":.." and the present ones of "l", "f", "h", without the
// closing brace, so that a renderer may add its own keys.
void code_record_write_json(Writer* w, const CodeBlockRecord* r);

// Writes one JSON string (with quotes) for the trailer: quote, backslash,
// tab, LF and CR get short forms, other control bytes "\u00xx"; bytes from
// 0x7F up are copied.
void trailer_json_string(Writer* w, const char* bytes, uint32_t n);
