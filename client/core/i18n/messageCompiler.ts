// The catalogue's texts use only named values (`{fileName}`) and quoted literals (`{'@'}`). This
// compiler turns exactly that into message functions; plural forms, linked messages and list
// values are refused rather than shown raw.

type Part = { text: string } | { named: string };

/** Plural forms and linked messages. */
const unsupported = /[|@]/;
/** `{'quoted literal'}` or `{name}`, blanks allowed inside the braces. */
const placeholderAt = /^\{\s*(?:'((?:[^'\\]|\\.)*)'|([A-Za-z_$][\w$-]*))\s*\}/;

function unescapeLiteral(body: string): string {
  return body.replace(/\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{6}|.)/g, (_, escape: string) =>
    escape.length > 1 ? String.fromCodePoint(parseInt(escape.slice(1), 16)) : escape,
  );
}

/** The text split into fixed text and named values; throws on syntax the catalogue may not use. */
export function parseMessage(message: string): Part[] {
  const parts: Part[] = [];
  let text = '';
  for (let at = 0; at < message.length; ) {
    const open = message.indexOf('{', at);
    const plain = message.slice(at, open === -1 ? undefined : open);
    const bad = unsupported.exec(plain);
    if (bad) throw new SyntaxError(`"${bad[0]}" at ${at + bad.index} of "${message}" must be quoted: {'${bad[0]}'}`);
    if (plain.includes('}')) throw new SyntaxError(`An unopened "}" in "${message}"`);
    text += plain;
    if (open === -1) break;
    const placeholder = placeholderAt.exec(message.slice(open));
    if (!placeholder) throw new SyntaxError(`"${message.slice(open)}" in "${message}" is neither a named value nor a quoted literal`);
    const [whole, literal, named] = placeholder;
    if (literal !== undefined) text += unescapeLiteral(literal);
    else {
      if (text) parts.push({ text });
      text = '';
      parts.push({ named: named! });
    }
    at = open + whole.length;
  }
  if (text || parts.length === 0) parts.push({ text });
  return parts;
}

export type MessageValues = Record<string, unknown>;
export type MessageFunction = (values: MessageValues) => string;

/** A missing value shows as nothing. */
const display = (value: unknown) => (value == null ? '' : String(value));

function messageFunction(parts: readonly Part[]): MessageFunction {
  return (values) => parts.map((part) => ('text' in part ? part.text : display(values[part.named]))).join('');
}

const compiled = new Map<string, MessageFunction>();

/**
 * The message function of a catalogue text. A text with syntax this compiler refuses shows as
 * written; the catalogue's tests refuse such a text before it ships.
 */
export function compileMessage(message: string): MessageFunction {
  let fn = compiled.get(message);
  if (!fn) {
    try {
      fn = messageFunction(parseMessage(message));
    } catch {
      fn = () => message;
    }
    compiled.set(message, fn);
  }
  return fn;
}
