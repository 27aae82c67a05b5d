/** Renderer flag bits, by name. */
export declare const flags: Readonly<{
  /** Print the parser's diagnostics to standard error as "VORN: ...". */
  RENDER_DEBUG: 0x1;
  /** Skip a leading UTF-8 byte-order mark (every renderer but HTML, which uses HTML_SKIP_BOM). */
  RENDER_SKIP_BOM: 0x2;
  /** Heal the input first (see `heal`) and render the healed text. */
  RENDER_HEAL: 0x100;
  /** Write entity references exactly as they appear in the input. */
  HTML_VERBATIM_ENTITIES: 0x2;
  /** Skip a leading UTF-8 byte-order mark. */
  HTML_SKIP_BOM: 0x4;
  /** Wrap the fragment in a complete HTML document titled from the front matter. */
  HTML_FULL_DOCUMENT: 0x8;
  /** Append a NUL byte and the JSON list of code-block positions. */
  HTML_META: 0x10;
  /** Terminal: write no escape sequences, only the layout and glyphs. */
  ANSI_PLAIN: 0x4;
  /** Terminal: append a NUL byte and the JSON list of code-block positions. */
  ANSI_META: 0x8;
  /** Terminal: write each link's destination in parentheses after its text. */
  ANSI_SHOW_URLS: 0x10;
  /** Terminal: show the front matter, dimmed, instead of hiding it. */
  ANSI_SHOW_FRONTMATTER: 0x20;
}>;

/** Markdown text: a string, or its UTF-8 bytes in a Buffer or any Uint8Array (read in place, not copied). */
export type Markdown = string | Uint8Array;

/** Renders Markdown to HTML. `flags` is a bit set of `flags` values (default 0). */
export declare function renderToHtml(markdown: Markdown, flags?: number): string;

/**
 * Renders Markdown to HTML followed by a NUL byte and a JSON array of
 * `{s, e, l?, f?, h?}` records: the byte range of every code block's content
 * in the HTML, its language, file name and highlighted lines.
 */
export declare function renderToHtmlMeta(markdown: Markdown): Buffer;

/** A node of `renderToAST`: a text, or [tag, props, ...children]; comments have a null tag. */
export type AstNode = string | [string | null, Record<string, unknown>, ...AstNode[]];

/**
 * Renders Markdown to a JSON syntax tree:
 * `{"nodes": AstNode[], "frontmatter": {...}, "meta": {}}` followed by "\n".
 * Flags: RENDER_DEBUG, RENDER_SKIP_BOM, RENDER_HEAL.
 */
export declare function renderToAST(markdown: string, flags?: number): string;

/**
 * Extracts metadata as JSON: the front matter's top-level keys and
 * `"headings": [{"level": n, "text": "..."}]`, followed by "\n".
 * Flags: RENDER_DEBUG, RENDER_SKIP_BOM, RENDER_HEAL.
 */
export declare function renderToMeta(markdown: string, flags?: number): string;

/** Renders Markdown for a terminal: SGR styles, OSC 8 links, box-drawing glyphs. */
export declare function renderToAnsi(markdown: string, flags?: number): string;

/**
 * Renders Markdown for a terminal followed by a NUL byte and a JSON array of
 * `{s, e, l?, f?, h?, i?}` records: the byte range of every code block in the
 * output, its language, file name, highlighted lines and the bytes written
 * before each of its lines.
 */
export declare function renderToAnsiMeta(markdown: string): Buffer;

/** Reduces Markdown to plain text: markup dropped, block layout kept. */
export declare function renderToText(markdown: string, flags?: number): string;

/** Writes Markdown back in one normalised style (front matter and raw HTML dropped). */
export declare function renderToMarkdown(markdown: string, flags?: number): string;

/** Repairs Markdown cut off mid-stream so that it renders cleanly. */
export declare function heal(markdown: Markdown): string;

/** What `push` and `end` of a stream return. */
export interface StreamUpdate {
  /** Output of the blocks that became final since the last call: append it to the view. */
  append: string;
  /** Output of the still-open part: replace the previous tail with it (empty after `end()`). */
  tail: string;
  /** True when everything appended before must be dropped: the view restarts from this `append`. */
  reset: boolean;
}

/** A growing document rendered by its tail (see `createStream`). */
export interface RenderStream {
  /** Adds text (a string, or UTF-8 bytes that may split a character). */
  push(chunk: string | Uint8Array): StreamUpdate;
  /** Ends the text: everything left becomes final; the returned tail is empty. */
  end(): StreamUpdate;
  /** UTF-8 bytes of the text that are final, and up to where the last tail showed it (the rest is held back). */
  position(): { final: number; shown: number };
}

/**
 * Renders a document as it arrives. Work per push is proportional to the
 * open tail and the new text; the open tail is healed and half-typed syntax
 * at its end is held back. After `end()` the appended output equals
 * `renderToHtml` (`renderToAnsi`, `renderToText`) of the whole text with
 * the same flags (without `RENDER_HEAL`, which heals the last open part
 * only). `options`: renderer flags, or an options object carrying them;
 * `HTML_FULL_DOCUMENT`, `HTML_META` and `ANSI_META` are refused.
 */
export declare function createStream(format: 'html' | 'ansi' | 'text', options?: number | { flags?: number }): RenderStream;
