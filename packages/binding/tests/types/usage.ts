// Compiled by types.test.js with `tsc --noEmit --strict`, never run: every export used
// once the way the module takes it, and wrong uses that must not compile.
import {
  ChromaSubsampling,
  CompressJpegTask,
  CompressionType,
  EncodeTask,
  FastResizeFilter,
  FilterType,
  ImageBindingError,
  JsColorType,
  LosslessPngTask,
  Metadata,
  MetadataTask,
  Orientation,
  PngQuantTask,
  PngRowFilter,
  ResizeFilterType,
  ResizeFit,
  Transformer,
  compressJpeg,
  compressJpegSync,
  losslessCompressPng,
  losslessCompressPngSync,
  pngQuantize,
  pngQuantizeSync,
} from '../../index.js';

declare const bytes: Buffer;

// Enum members check as their own numbers, and only enum values pass where enums go.
const inside: 2 = ResizeFit.Inside;
const brute: 9 = PngRowFilter.Brute;
const rgba32f: 9 = JsColorType.Rgba32F;
const horizontal: 1 = Orientation.Horizontal;
const yuv420: ChromaSubsampling = ChromaSubsampling.Yuv420;
const mitchell: FastResizeFilter = FastResizeFilter.Mitchell;
// @ts-expect-error: Orientation has no 0
const noOrientation: Orientation = 0;
// @ts-expect-error: read only
ResizeFit.Inside = 1;

async function outputs(signal: AbortSignal): Promise<Buffer[]> {
  const t: Transformer = new Transformer(bytes)
    .rotate(Orientation.Rotate90Cw)
    .rotate()
    .resize(800)
    .resize(800, null, ResizeFilterType.CatmullRom, ResizeFit.Fill)
    .resize({ width: 800, height: 600, filter: ResizeFilterType.Gaussian, fit: ResizeFit.Cover })
    .fastResize({ width: 400, filter: FastResizeFilter.Box, fit: ResizeFit.Inside })
    .grayscale()
    .invert()
    .adjustContrast(10.5)
    .blur(3)
    .unsharpen(1.5, 4)
    .filter3x3([0, -1, 0, -1, 5, -1, 0, -1, 0])
    .brighten(-20)
    .huerotate(90)
    .crop(0, 0, 100, 100)
    .overlay(bytes, -10, 20);
  // @ts-expect-error: fastResize needs a width
  t.fastResize({ height: 10 });
  // @ts-expect-error: 9 is no orientation
  t.rotate(9);

  const sync: Buffer[] = [
    t.rawPixelsSync(),
    t.webpSync(),
    t.webpSync(75),
    t.webpLosslessSync(),
    t.avifSync({ quality: 60, alphaQuality: 60, speed: 8, threads: 2, chromaSubsampling: ChromaSubsampling.Yuv444 }),
    t.pngSync({ compressionType: CompressionType.Best, filterType: FilterType.Adaptive }),
    t.pngSync(null),
    t.jpegSync(80),
    t.bmpSync(),
    t.icoSync(),
    t.tiffSync(),
    t.pnmSync(),
    t.tgaSync(),
  ];
  const promised: Buffer[] = await Promise.all([
    t.rawPixels(signal),
    t.webp(),
    t.webp(75, signal),
    t.webpLossless(signal),
    t.avif(),
    t.avif(undefined, signal),
    t.png({ compressionType: CompressionType.Fast }, signal),
    t.jpeg(null, signal),
    t.bmp(signal),
    t.ico(),
    t.tiff(),
    t.pnm(),
    t.tga(signal),
  ]);
  const never: Promise<never> = t.farbfeld(signal);
  const alsoNever: () => never = () => t.farbfeldSync();
  void never;
  void alsoNever;
  return [...sync, ...promised];
}

async function constructors(svg: string, pixels: Uint8ClampedArray): Promise<Metadata> {
  const fromPixels = Transformer.fromRgbaPixels(pixels, 1, 1);
  const fromSvg = Transformer.fromSvg(svg, 'red');
  const fromSvgBytes = Transformer.fromSvg(bytes);
  const meta: Metadata = fromPixels.metadataSync(true);
  const colour: JsColorType = meta.colorType;
  const format: 'png' | 'jpeg' | 'webp' | 'pnm' | 'tiff' | 'dds' | 'bmp' | 'ico' | 'hdr' | 'avif' = meta.format;
  const exif: string | undefined = meta.exif?.['Orientation'];
  const orientation: number | undefined = meta.orientation;
  void [colour, format, exif, orientation, fromSvgBytes];
  await fromSvg.metadata();
  return fromSvg.metadata(true, new AbortController().signal);
}

async function compressors(signal: AbortSignal): Promise<Buffer[]> {
  return [
    compressJpegSync(bytes),
    compressJpegSync(bytes, { quality: 80, optimizeScans: true }),
    await compressJpeg(bytes, null, signal),
    losslessCompressPngSync(bytes, { filter: [PngRowFilter.None, PngRowFilter.Paeth], strip: true }),
    await losslessCompressPng(bytes, {
      fixErrors: true,
      force: false,
      bitDepthReduction: true,
      colorTypeReduction: true,
      paletteReduction: true,
      grayscaleReduction: true,
      idatRecoding: true,
    }),
    await losslessCompressPng(bytes, undefined, signal),
    pngQuantizeSync(bytes, { minQuality: 70, maxQuality: 99, speed: 5, posterization: 0 }),
    await pngQuantize(bytes),
    await pngQuantize(bytes, {}, signal),
  ];
}

function errors(err: unknown): string | undefined {
  if (err instanceof Error && 'code' in err) return (err as ImageBindingError).code;
  return undefined;
}

// The task classes exist, and cannot be made.
const taskClasses = [EncodeTask, PngQuantTask, CompressJpegTask, MetadataTask, LosslessPngTask];
// @ts-expect-error: private constructor
new EncodeTask();

void [inside, brute, rgba32f, horizontal, yuv420, mitchell, noOrientation, taskClasses];
void [outputs, constructors, compressors, errors];
