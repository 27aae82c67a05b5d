/** Renderer flag bits, by name. */
export declare const flags: Readonly<{
  /** Print the parser's diagnostics to standard error as "VORN: ...". */
  RENDER_DEBUG: 0x1;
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

/** Repairs Markdown cut off mid-stream so that it renders cleanly. */
export declare function heal(markdown: Markdown): string;
