import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';

/** A box in pixels of the page rendered at 300 dpi, origin top left, as extraction gives it. */
export interface PixelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

const pointsPerPixel = 72 / 300;
const a4 = [595.28, 841.89] as const;

/**
 * An A4 document whose pages say their number and carry black bars at the given boxes, so a test
 * can compare a drawn box with what the renderer put on the page.
 */
export async function pdfWithBars(pageCount: number, bars: Record<number, PixelBox[]> = {}): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pageCount; number++) {
    const page = document.addPage([...a4]);
    page.drawText(`Page ${number}`, { x: 40, y: a4[1] - 60, size: 18, font });
    for (const bar of bars[number] ?? []) {
      page.drawRectangle({
        x: bar.x * pointsPerPixel,
        y: a4[1] - (bar.y + bar.height) * pointsPerPixel,
        width: bar.width * pointsPerPixel,
        height: bar.height * pointsPerPixel,
        color: rgb(0, 0, 0),
      });
    }
  }
  return document.save();
}
