import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cleanFileName, exportFileNames, numberedName, safeFileName } from './exportFileNames';

describe('the names of an export', () => {
  it.each([
    ['Invoice 12.PDF', true, { xml: 'Invoice 12.xml', pdf: 'Invoice 12.PDF', envelope: 'Invoice 12_ENVELOPE.xml' }],
    ['Invoice 12.PDF', false, { xml: 'Invoice 12.xml', pdf: 'Invoice 12.PDF' }],
    ['scan.png', false, { xml: 'scan.png.xml', pdf: 'scan.png.pdf' }],
    ['racun', true, { xml: 'racun.xml', pdf: 'racun.pdf', envelope: 'racun_ENVELOPE.xml' }],
    ['a.pdf.pdf', false, { xml: 'a.pdf.xml', pdf: 'a.pdf.pdf' }],
    ['Račun 7: "popravek"?.pdf', false, { xml: 'Račun 7_ _popravek__.xml', pdf: 'Račun 7_ _popravek__.pdf' }],
    ['CON.pdf', false, { xml: '_CON.xml', pdf: '_CON.pdf' }],
  ])('%s (envelope %s)', (fileName, envelope, names) => {
    expect(exportFileNames(fileName, envelope)).toEqual(names);
  });
});

interface NameCase {
  name: string;
  clean: string;
}
// The table the service and the desktop host are tested against too.
const shared = JSON.parse(readFileSync(resolve(__dirname, '../../../test-cases/file-names.json'), 'utf8')) as { cases: NameCase[] };

describe('a file name the file system takes', () => {
  it.each(shared.cases.map((c) => [c.name, c.clean]))('%j becomes %j', (name, clean) => {
    expect(cleanFileName(name)).toBe(clean);
  });

  it('names a file of which nothing is left "invoice"', () => {
    expect(safeFileName(' ... ')).toBe('invoice');
    expect(safeFileName('Dobavitelj 2025-0042.pdf')).toBe('Dobavitelj 2025-0042.pdf');
  });
});

describe('numbering a name that is taken', () => {
  it.each([
    ['A.xml', ['A.xml'], 'A(1).xml'],
    ['A.xml', ['A.xml', 'A(3).xml'], 'A(4).xml'],
    ['A.xml', ['A.xml', 'A(1).xml', 'A(2).xml', 'A(10).xml'], 'A(11).xml'],
    ['A.xml', ['A.xml', 'A(2).pdf', 'A (5).xml', 'A(x).xml', 'B(7).xml', 'A(1).xml.bak'], 'A(1).xml'],
    ['Report', ['Report', 'Report(2)'], 'Report(3)'],
    ['a.b.c.pdf', ['a.b.c.pdf', 'a.b.c(1).pdf'], 'a.b.c(2).pdf'],
    ['x(1).xml', ['x(1).xml', 'x(1)(1).xml'], 'x(1)(2).xml'],
    ['[1]+.xml', ['[1]+.xml', '[1]+(4).xml', '[1]x(9).xml'], '[1]+(5).xml'],
  ])('%s among %j is %s', (wanted, taken, next) => {
    expect(numberedName(wanted, taken)).toBe(next);
  });
});
