// Code-block position records, the growable list they live in and the
// code-block metadata trailer (NUL + JSON), shared by HTML and ANSI.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/json.h"
#include "render/common/writer.h"

// Inline sizes keep a record fixed-size; longer names are cut.
constexpr uint32_t CODE_RECORD_LANGUAGE_MAX = 63;
constexpr uint32_t CODE_RECORD_FILENAME_MAX = 255;
constexpr uint32_t CODE_RECORD_INDENT_MAX = 256;

struct CodeBlockRecord {
    uint32_t start;  // output byte offset where the block's recorded range begins
    uint32_t end;    // output byte offset where it ends
    char language[CODE_RECORD_LANGUAGE_MAX + 1];  // raw language bytes, cut
    uint32_t language_size;
    char filename[CODE_RECORD_FILENAME_MAX + 1];  // raw file name bytes, cut
    uint32_t filename_size;
    uint32_t* highlights;  // owned copy of the highlighted line numbers
    uint32_t highlight_count;
    char indent[CODE_RECORD_INDENT_MAX];  // bytes written before every code line ("i"), cut
    uint32_t indent_size;                 // 0 in HTML, which indents nothing
};

// Records in document order; at most one (the slot after the completed
// ones) is open, because code blocks never nest.
struct CodeRecordList {
    CodeBlockRecord* items;  // owned; null until the first code block
    uint32_t count;          // completed records
    uint32_t capacity;       // allocated records
    int open;                // items[count] belongs to the open code block
};

// Zeroes *r, sets start and copies language, file name and highlights from
// the detail (raw bytes, not decoded). A failed highlight copy leaves the
// record without highlights.
void code_record_start(CodeBlockRecord* r, const CodeDetail* detail, uint32_t start);

void code_record_free(CodeBlockRecord* r);

// Opens a record for a code block starting at output offset `start` and
// returns it, or null when the list cannot grow (that block goes without a
// record; later blocks try again).
CodeBlockRecord* code_records_open(CodeRecordList* list, const CodeDetail* detail, uint32_t start);

// Completes the open record, if any, at output offset `end`.
void code_records_close(CodeRecordList* list, uint32_t end);

// Writes the trailer: one NUL byte, then "[" the completed records "]".
void code_records_write_trailer(CodeRecordList* list, Writer* w);

// Frees every record's highlights (the open one's too) and the list.
void code_records_free(CodeRecordList* list);

// Writes one record: {"s":..,"e":.. then the present ones of "l", "f", "h",
// "i" in that order, and "}". Strings go through json_escape, so a name cut
// inside a UTF-8 sequence still gives valid JSON.
void code_record_write_json(JsonWriter* j, const CodeBlockRecord* r);
