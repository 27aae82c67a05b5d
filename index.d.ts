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

/** Renders Markdown to HTML. `flags` is a bit set of `flags` values (default 0). */
export declare function renderToHtml(markdown: string, flags?: number): string;

/**
 * Renders Markdown to HTML followed by a NUL byte and a JSON array of
 * `{s, e, l?, f?, h?}` records: the byte range of every code block's content
 * in the HTML, its language, file name and highlighted lines.
 */
export declare function renderToHtmlMeta(markdown: string): Buffer;

/** Repairs Markdown cut off mid-stream so that it renders cleanly. */
export declare function heal(markdown: string): string;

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
 * `renderToHtml(wholeText, flags)` (without `RENDER_HEAL`, which heals the
 * last open part only). `flags`: renderer flags, or an options object
 * carrying them; `HTML_FULL_DOCUMENT` and `HTML_META` are refused.
 */
export declare function createStream(format: 'html', options?: number | { flags?: number }): RenderStream;
