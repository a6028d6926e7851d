import { describe, expect, it } from 'vitest';
import { isEmptyQuery, matchesQuery, narrows, parseQuery, searchText } from './query';
import { texture } from './testing';

const sized = (edge: number) => texture(edge, { width: edge, height: Math.round(edge / 2) });

describe('parseQuery', () => {
  it.each([
    ['4k', { minEdge: null, res: ['4K'], terms: [], tags: [] }],
    ['2K 8k', { minEdge: null, res: ['2K', '8K'], terms: [], tags: [] }],
    ['16k 1k', { minEdge: null, res: [], terms: ['16k', '1k'], tags: [] }],
    ['>=3000 >4000', { minEdge: 4000, res: [], terms: [], tags: [] }],
    ['>12 >123456', { minEdge: null, res: [], terms: ['>12', '>123456'], tags: [] }],
    ['#Seamless # Dusty', { minEdge: null, res: [], terms: ['#', 'dusty'], tags: ['seamless'] }],
    ['"Dusty Paper"  grain', { minEdge: null, res: [], terms: ['dusty paper', 'grain'], tags: [] }],
    ['"open quote', { minEdge: null, res: [], terms: ['open', 'quote'], tags: [] }],
    ['   ', { minEdge: null, res: [], terms: [], tags: [] }],
  ])('%j', (text, parsed) => expect(parseQuery(text)).toEqual(parsed));

  it('is empty only without any condition', () => {
    expect(isEmptyQuery(parseQuery(' \t '))).toBe(true);
    expect(isEmptyQuery(parseQuery('>1000'))).toBe(false);
  });
});

describe('matchesQuery', () => {
  const keeps = (text: string, list: ReturnType<typeof texture>[]) =>
    list.filter((t) => matchesQuery(t, parseQuery(text))).map((t) => t.id);

  it('keeps the listed resolution classes and those above the lowest one', () => {
    const list = [sized(2000), sized(4000), sized(8000), texture(1, { width: null })];
    expect(keeps('4k', list)).toEqual([4000, 8000]);
    expect(keeps('8k 2k', list)).toEqual([2000, 4000, 8000]);
  });

  it('keeps textures whose longer edge reaches the minimum, a missing side counting as 0', () => {
    const list = [sized(2999), sized(3000), texture(7, { width: null, height: 3200 })];
    expect(keeps('>=3000', list)).toEqual([3000, 7]);
    expect(keeps('>3000', list)).toEqual([3000, 7]);
  });

  it('requires every tag exactly and every term in the search text', () => {
    const a = texture(1, { tags: ['seamless', 'dust'], title: 'Dusty paper sheet' });
    const b = texture(2, { tags: ['seamlessish'], title: 'Paper dusty' });
    expect(keeps('#Seamless', [a, b])).toEqual([1]);
    expect(keeps('#seam', [a, b])).toEqual([]);
    expect(keeps('"dusty paper"', [a, b])).toEqual([1]);
    expect(keeps('paper dusty', [a, b])).toEqual([1, 2]);
  });

  it('finds labels: a texture without a blend reads Normal, one without a tone an en dash', () => {
    const t = texture(3, { category: 'Paper', tone: 'dark', tags: ['a-b'], notes: 'Scan' });
    expect(keeps('normal', [t, texture(4, { blend: 'screen' })])).toEqual([3]);
    expect(searchText(t)).toBe('texture 3  texture 3.png  paper  dark base  normal  png  scan  a-b');
    expect(searchText(texture(5))).toBe('texture 5  texture 5.png  –  normal  png');
  });

  // Parts lower-cased one by one read the same as the joined text lower-cased: a final sigma at
  // the end or start of a part, a letter that lower-cases to two code units, marks, apostrophes.
  it.each([
    ['ΟΔΟΣ', 'ΣΟΦΙΑ', 'ΣΑ.', 'ΑΣ'],
    ['İstanbul', 'DİYARBAKIR.PNG', 'Straße', 'e\u0301MILE'],
    ["ROCK'Σ", 'Σ', "'Σ'", 'ǅ'],
  ])('lower-cases %s, %s, %s and %s as one text would be', (title, fileName, category, tag) => {
    const t = texture(7, { title, fileName, category, notes: title, tags: [tag, tag.toUpperCase()] });
    const joined = [title, fileName, category, '–', 'Normal', 'PNG', title, tag, tag.toUpperCase()].join('  ');
    expect(searchText(t)).toBe(joined.toLowerCase());
  });

  it('keeps a search text with its record: an edited copy gets its own', () => {
    const t = texture(6, { title: 'Old' });
    expect(matchesQuery(t, parseQuery('old'))).toBe(true);
    const edited = { ...t, title: 'New' };
    expect([matchesQuery(edited, parseQuery('old')), matchesQuery(edited, parseQuery('new'))]).toEqual([false, true]);
    expect(JSON.parse(JSON.stringify(t))).toEqual(texture(6, { title: 'Old' }));
  });
});

describe('narrows', () => {
  it.each([
    ['', 'v', true],
    ['v', 'vi', true],
    ['vi', 'v', false],
    ['dust', 'paper dusty', true],
    ['dust paper', 'dusty', false],
    ['#a', '#a #b x', true],
    ['#a', '#b', false],
    ['>2000', '>=3000', true],
    ['>3000', '>2000', false],
    ['>3000', 'x', false],
    ['2k', '4k', true],
    ['4k', '2k 8k', false],
    ['4k', 'x', false],
  ])('%j to %j: %s', (prev, next, stricter) => expect(narrows(parseQuery(prev), parseQuery(next))).toBe(stricter));
});
