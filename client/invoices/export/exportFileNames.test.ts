import { describe, expect, it } from 'vitest';
import { exportFileNames, numberedName, safeFileName } from './exportFileNames';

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

describe('a file name the file system takes', () => {
  it.each([
    ['a<b>c|d*e?.xml', 'a_b_c_d_e_.xml'],
    ['tab\there\u0001.pdf', 'tab_here_.pdf'],
    ['..\\..\\Windows\\evil.pdf', '.._.._Windows_evil.pdf'],
    ['sub/dir.pdf', 'sub_dir.pdf'],
    ['ends with dot. ', 'ends with dot'],
    ['nul', '_nul'],
    ['lpt1.report.pdf', '_lpt1.report.pdf'],
    ['CONSOLE.pdf', 'CONSOLE.pdf'],
    ['...', 'invoice'],
    ['Dobavitelj 2025-0042.pdf', 'Dobavitelj 2025-0042.pdf'],
  ])('%j becomes %j', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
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
