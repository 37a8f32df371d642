import { PDFName, concatTransformationMatrix, drawObject, popGraphicsState, pushGraphicsState } from 'pdf-lib';

/**
 * Adds an A4 page to `document` carrying an uncompressed `width` × `height` greyscale scan of
 * noise, as a scanner's output weighs (noise does not compress either), and answers the page.
 */
export function addScannedPage(document, width, height) {
  const pixels = new Uint8Array(width * height);
  for (let i = 0; i < pixels.length; i++) pixels[i] = 128 + ((Math.random() * 127) | 0);
  const image = document.context.register(
    document.context.stream(pixels, { Type: 'XObject', Subtype: 'Image', Width: width, Height: height, ColorSpace: 'DeviceGray', BitsPerComponent: 8 }),
  );
  const page = document.addPage([595.28, 841.89]);
  page.node.setXObject(PDFName.of('Scan'), image);
  page.pushOperators(pushGraphicsState(), concatTransformationMatrix(595.28, 0, 0, 841.89, 0, 0), drawObject('Scan'), popGraphicsState());
  return page;
}
