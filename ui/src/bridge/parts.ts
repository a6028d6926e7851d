// Pulling a large reply or event payload that the shell has named instead of sending: the
// name is "<id>/<parts>", and each part is asked for by "<id>/<i>".

// Asks the shell for one part by its name; resolves to the part's text.
export type AskPart = (part: string) => Promise<unknown>;

// Marks an array reply of which a part did not parse.
export const NOT_JSON = {};

// Parts asked for at once, so that other work, input and drawing get their turns between them.
const IN_FLIGHT = 4;

// Settles once the page has drawn a frame (or after 100 ms when it draws none, hidden).
export const drawn = (): Promise<void> =>
  new Promise((done) => {
    const timer = setTimeout(done, 100);
    requestAnimationFrame(() => setTimeout(() => (clearTimeout(timer), done()), 0));
  });

export function puller(ask: AskPart, frame: () => Promise<void> = drawn) {
  const parse = JSON.parse;

  // Asks for the parts of a named text a few at a time and resolves to their pieces in order;
  // `each(text, i)` turns a part into its piece as it arrives, while the next ones are on their
  // way. With `first`, the first part is asked for alone and the others once `first()` has
  // settled.
  const pullParts = <T>(named: string, each: (text: unknown, i: number) => T, first?: () => Promise<void>) => {
    const [id, count] = named.split('/');
    const n = Number(count);
    const pieces = new Array<T>(n);
    let next = 0;
    const ask1 = (i: number) => ask(`${id}/${i}`).then((t) => (pieces[i] = each(t, i)));
    const lane = (): Promise<void> | undefined => (next < n ? ask1(next++).then(lane) : undefined);
    const lanes = () => Promise.all(Array.from({ length: Math.min(IN_FLIGHT, n - next) }, lane));
    const all = first && n > 1 ? ask1(next++).then(first).then(lanes) : lanes();
    return all.then(() => pieces);
  };

  // A text's parts joined in order.
  const pullText = (named: string): Promise<string> => pullParts(named, (t) => t).then((texts) => texts.join(''));

  // An array's parts, each an array, parsed as they arrive and joined in order; `onPart` is
  // handed each part's elements in order as soon as they are there, and the page draws what it
  // made of the first part before the others arrive (their replies would otherwise keep the
  // page's thread busy until the last). A part that does not parse rejects with NOT_JSON.
  const pullArray = (named: string, onPart?: (part: unknown[]) => void): Promise<unknown[]> => {
    const lists: unknown[] = [];
    let told = 0;
    // Hands on the parts there in order; stops at a missing part or one that did not parse.
    const tell = () => {
      while (Array.isArray(lists[told])) {
        try {
          onPart!(lists[told++] as unknown[]);
        } catch (e) {
          console.error(e);
        }
      }
    };
    const each = (t: unknown, i: number) => {
      try {
        lists[i] = parse(t as string);
      } catch {
        lists[i] = NOT_JSON;
      }
      if (onPart) tell();
    };
    return pullParts(named, each, onPart && frame).then(() => {
      if (lists.some((l) => !Array.isArray(l))) throw NOT_JSON;
      return ([] as unknown[]).concat(...(lists as unknown[][]));
    });
  };

  return { pullText, pullArray };
}
