import { describe, expect, it } from 'vitest';
import { archiveName, pageListProblem, pagesOf, savedDocumentName, sentDocumentName } from './pageList';

const invalidFormat = { key: 'modules.document_splitting.invalid_format_error' };
const reversed = { key: 'modules.document_splitting.end_page_error' };
const outside = (pages: number) => ({ key: 'modules.document_splitting.pages_between_error', params: { pages } });

describe('the page list of the extract tab', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['1', null],
    ['1-3, 5, 8-10', null],
    ['1-3,5,8-10', null],
    ['2, 2, 1', null],
    ['12', null],
    [' 4-6 ', null],
    ['1,,2', invalidFormat],
    ['1-', invalidFormat],
    ['-3', invalidFormat],
    ['a', invalidFormat],
    ['1-3;5', invalidFormat],
    ['1 -3', invalidFormat],
    ['1,', invalidFormat],
    ['1-2-3', invalidFormat],
    ['2.5', invalidFormat],
    ['3-1', reversed],
    ['1, 5-4', reversed],
    ['0', outside(12)],
    ['13', outside(12)],
    ['11-13', outside(12)],
    ['0-2', outside(12)],
  ])('%j in a 12-page file gives %j', (list, problem) => {
    expect(pageListProblem(list, 12)).toEqual(problem);
  });

  it.each([
    ['5-7, 1', [1, 5, 6, 7]],
    ['2, 2, 1', [1, 2]],
    ['1-3,2-4', [1, 2, 3, 4]],
    ['4-4', [4]],
  ])('%j names pages %j, each once and ascending', (list, pages) => {
    expect(pagesOf(list)).toEqual(pages);
  });

  it('refuses to cut a list that is not well formed', () => {
    expect(() => pagesOf('1,,2')).toThrow();
  });
});

describe('the names of saved and sent documents', () => {
  it.each([
    [savedDocumentName('split', '1-3', 'scan.pdf'), 'split_1-3_scan.pdf'],
    [savedDocumentName('extracted', '2, 2, 1', 'scan.pdf'), 'extracted_2,2,1_scan.pdf'],
    [sentDocumentName('split', '4-6', 'Pošta 12.PDF'), 'split_4-6_Pošta 12.PDF'],
    [sentDocumentName('extracted', '1-3, 5', 'scan.pdf'), 'extracted_1-3, 5_scan.pdf'],
    [archiveName('split', 'scan.pdf'), 'split_documents_scan.zip'],
    [archiveName('split', 'SCAN.PDF'), 'split_documents_SCAN.zip'],
    [archiveName('split', 'mail.pdf.pdf'), 'split_documents_mail.pdf.zip'],
    [archiveName('split', 'scan'), 'split_documents_scan.zip'],
  ])('%s', (name, expected) => {
    expect(name).toBe(expected);
  });
});
