/// <reference types="node" />

// Types of the native module. Every option argument and every option field also accepts
// `undefined` (absent); `null` means absent for a whole argument but fails as a field.
// Numbers typed `number` are read as unsigned 32-bit integers unless a comment says
// otherwise. A Promise form takes an `AbortSignal` last: its `onabort` handler is replaced
// by one that cancels the calls' tasks that have not started yet.

// ---- Enums: plain objects of numbers (no reverse mapping) ----------------------------

export declare const ChromaSubsampling: {
  readonly Yuv444: 0;
  readonly Yuv422: 1;
  readonly Yuv420: 2;
  readonly Yuv400: 3;
};
export type ChromaSubsampling = (typeof ChromaSubsampling)[keyof typeof ChromaSubsampling];

export declare const FastResizeFilter: {
  readonly Box: 0;
  readonly Bilinear: 1;
  readonly Hamming: 2;
  readonly CatmullRom: 3;
  readonly Mitchell: 4;
  readonly Lanczos3: 5;
};
export type FastResizeFilter = (typeof FastResizeFilter)[keyof typeof FastResizeFilter];

export declare const ResizeFit: {
  readonly Cover: 0;
  readonly Fill: 1;
  readonly Inside: 2;
};
export type ResizeFit = (typeof ResizeFit)[keyof typeof ResizeFit];

export declare const CompressionType: {
  readonly Default: 0;
  readonly Fast: 1;
  readonly Best: 2;
};
export type CompressionType = (typeof CompressionType)[keyof typeof CompressionType];

export declare const FilterType: {
  readonly NoFilter: 0;
  readonly Sub: 1;
  readonly Up: 2;
  readonly Avg: 3;
  readonly Paeth: 4;
  readonly Adaptive: 5;
};
export type FilterType = (typeof FilterType)[keyof typeof FilterType];

export declare const PngRowFilter: {
  readonly None: 0;
  readonly Sub: 1;
  readonly Up: 2;
  readonly Average: 3;
  readonly Paeth: 4;
  readonly MinSum: 5;
  readonly Entropy: 6;
  readonly Bigrams: 7;
  readonly BigEnt: 8;
  readonly Brute: 9;
};
export type PngRowFilter = (typeof PngRowFilter)[keyof typeof PngRowFilter];

/** The EXIF orientation values; there is no 0. */
export declare const Orientation: {
  readonly Horizontal: 1;
  readonly MirrorHorizontal: 2;
  readonly Rotate180: 3;
  readonly MirrorVertical: 4;
  readonly MirrorHorizontalAndRotate270Cw: 5;
  readonly Rotate90Cw: 6;
  readonly MirrorHorizontalAndRotate90Cw: 7;
  readonly Rotate270Cw: 8;
};
export type Orientation = (typeof Orientation)[keyof typeof Orientation];

export declare const ResizeFilterType: {
  readonly Nearest: 0;
  readonly Triangle: 1;
  readonly CatmullRom: 2;
  readonly Gaussian: 3;
  readonly Lanczos3: 4;
};
export type ResizeFilterType = (typeof ResizeFilterType)[keyof typeof ResizeFilterType];

/** The `colorType` of `Metadata`: the layout the source decoded to. */
export declare const JsColorType: {
  readonly L8: 0;
  readonly La8: 1;
  readonly Rgb8: 2;
  readonly Rgba8: 3;
  readonly L16: 4;
  readonly La16: 5;
  readonly Rgb16: 6;
  readonly Rgba16: 7;
  readonly Rgb32F: 8;
  readonly Rgba32F: 9;
};
export type JsColorType = (typeof JsColorType)[keyof typeof JsColorType];

// ---- Option objects -----------------------------------------------------------------

export interface AvifConfig {
  /** Only the low 8 bits count. */
  quality?: number;
  /** Only the low 8 bits count. */
  alphaQuality?: number;
  /** Only the low 8 bits count. */
  speed?: number;
  /** Encoder threads; the number of configured processors when absent. */
  threads?: number;
  chromaSubsampling?: ChromaSubsampling;
}

export interface PngEncodeOptions {
  compressionType?: CompressionType;
  filterType?: FilterType;
}

export interface ResizeOptions {
  width: number;
  /** Absent: keeps the aspect ratio. */
  height?: number;
  /** Lanczos3 when absent. */
  filter?: ResizeFilterType;
  /** Cover when absent. */
  fit?: ResizeFit;
}

export interface FastResizeOptions {
  width: number;
  /** Absent: keeps the aspect ratio. */
  height?: number;
  /** Lanczos3 when absent. */
  filter?: FastResizeFilter;
  /** Cover when absent. */
  fit?: ResizeFit;
}

export interface JpegCompressOptions {
  /** Present: decode and re-encode at this quality (low 8 bits) instead of transcoding. */
  quality?: number;
  optimizeScans?: boolean;
}

export interface PNGLosslessOptions {
  fixErrors?: boolean;
  force?: boolean;
  /** The row filters to try, duplicates dropped. */
  filter?: PngRowFilter[];
  bitDepthReduction?: boolean;
  colorTypeReduction?: boolean;
  paletteReduction?: boolean;
  grayscaleReduction?: boolean;
  idatRecoding?: boolean;
  strip?: boolean;
}

export interface PngQuantOptions {
  /** Only the low 8 bits count. */
  minQuality?: number;
  /** Only the low 8 bits count. */
  maxQuality?: number;
  speed?: number;
  posterization?: number;
}

// ---- Results and errors -------------------------------------------------------------

export interface Metadata {
  width: number;
  height: number;
  /** EXIF tag name → readable value; present once EXIF data was read and held entries. */
  exif?: Record<string, string>;
  /** The EXIF orientation value as found (any 16-bit number), once EXIF data was read. */
  orientation?: number;
  format: 'png' | 'jpeg' | 'webp' | 'pnm' | 'tiff' | 'dds' | 'bmp' | 'ico' | 'hdr' | 'avif';
  colorType: JsColorType;
}

/** The `code` of every error the module throws or rejects with. */
export type ErrorCode =
  | 'Ok'
  | 'InvalidArg'
  | 'ObjectExpected'
  | 'StringExpected'
  | 'NameExpected'
  | 'FunctionExpected'
  | 'NumberExpected'
  | 'BooleanExpected'
  | 'ArrayExpected'
  | 'GenericFailure'
  | 'PendingException'
  | 'Cancelled'
  | 'EscapeCalledTwice'
  | 'HandleScopeMismatch'
  | 'CallbackScopeMismatch'
  | 'QueueFull'
  | 'Closing'
  | 'BigintExpected'
  | 'DateExpected'
  | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected'
  | 'WouldDeadlock'
  | 'NoExternalBuffersAllowed'
  | 'Unknown';

/**
 * What the module's functions and methods throw and reject with: a plain `Error` with a
 * `code` (and a `cause` when one is known). A task cancelled through its signal rejects
 * with `name` and `message` "AbortError" and `code` "Cancelled". An exception that a
 * JavaScript callback raised while an argument was read passes through unchanged.
 */
export interface ImageBindingError extends Error {
  code: ErrorCode;
}

// ---- Transformer --------------------------------------------------------------------

export declare class Transformer {
  /** Keeps `input` (encoded image bytes) by reference; decodes on first use. */
  constructor(input: Uint8Array);
  /** Copies `width` × `height` × 4 bytes of straight RGBA; more bytes are kept too. */
  static fromRgbaPixels(input: Uint8Array | Uint8ClampedArray, width: number, height: number): Transformer;
  /** SVG text, or SVG bytes (plain or gzip), drawn over an optional CSS colour. */
  static fromSvg(svg: string | Uint8Array, background?: string | null): Transformer;

  /** An explicit orientation, or the EXIF one when absent. */
  rotate(orientation?: Orientation | null): this;
  grayscale(): this;
  invert(): this;
  resize(width: number, height?: number | null, filter?: ResizeFilterType | null, fit?: ResizeFit | null): this;
  resize(options: ResizeOptions): this;
  fastResize(options: FastResizeOptions): this;
  /** A sigma, read as a 64-bit float and rounded to a 32-bit one. */
  blur(sigma: number): this;
  /** `threshold` is a signed 32-bit integer. */
  unsharpen(sigma: number, threshold: number): this;
  /** Nine numbers, row by row. */
  filter3x3(kernel: readonly number[]): this;
  adjustContrast(contrast: number): this;
  /** A signed 32-bit integer. */
  brighten(brightness: number): this;
  /** Degrees, a signed 32-bit integer. */
  huerotate(degrees: number): this;
  crop(x: number, y: number, width: number, height: number): this;
  /** Encoded image bytes kept by reference, drawn at `x`, `y` (signed 64-bit integers). */
  overlay(input: Uint8Array, x: number, y: number): this;

  rawPixels(signal?: AbortSignal | null): Promise<Buffer>;
  /** The decoded pixels, without the recorded operations. */
  rawPixelsSync(): Buffer;
  /** Quality 90 when absent. */
  webp(quality?: number | null): Promise<Buffer>;
  webp(quality: number | null | undefined, signal: AbortSignal | null | undefined): Promise<Buffer>;
  webpSync(quality?: number | null): Buffer;
  webpLossless(signal?: AbortSignal | null): Promise<Buffer>;
  webpLosslessSync(): Buffer;
  avif(options?: AvifConfig | null): Promise<Buffer>;
  avif(options: AvifConfig | null | undefined, signal: AbortSignal | null | undefined): Promise<Buffer>;
  avifSync(options?: AvifConfig | null): Buffer;
  png(options?: PngEncodeOptions | null): Promise<Buffer>;
  png(options: PngEncodeOptions | null | undefined, signal: AbortSignal | null | undefined): Promise<Buffer>;
  pngSync(options?: PngEncodeOptions | null): Buffer;
  /** Quality 90 when absent (low 8 bits). */
  jpeg(quality?: number | null): Promise<Buffer>;
  jpeg(quality: number | null | undefined, signal: AbortSignal | null | undefined): Promise<Buffer>;
  jpegSync(quality?: number | null): Buffer;
  bmp(signal?: AbortSignal | null): Promise<Buffer>;
  bmpSync(): Buffer;
  ico(signal?: AbortSignal | null): Promise<Buffer>;
  icoSync(): Buffer;
  tiff(signal?: AbortSignal | null): Promise<Buffer>;
  tiffSync(): Buffer;
  pnm(signal?: AbortSignal | null): Promise<Buffer>;
  pnmSync(): Buffer;
  tga(signal?: AbortSignal | null): Promise<Buffer>;
  tgaSync(): Buffer;
  /** There is no farbfeld encoder: always rejects, after decoding and the operations. */
  farbfeld(signal?: AbortSignal | null): Promise<never>;
  /** There is no farbfeld encoder: always throws, after decoding and the operations. */
  farbfeldSync(): never;

  /** `withExif` reads the EXIF fields if not read yet; false when absent. */
  metadata(withExif?: boolean | null): Promise<Metadata>;
  metadata(withExif: boolean | null | undefined, signal: AbortSignal | null | undefined): Promise<Metadata>;
  metadataSync(withExif?: boolean | null): Metadata;
}

// ---- Compressors --------------------------------------------------------------------

/** Lossless transcoding, or a re-encode when `options.quality` is given. */
export declare function compressJpegSync(input: Uint8Array, options?: JpegCompressOptions | null): Buffer;
export declare function compressJpeg(input: Uint8Array, options?: JpegCompressOptions | null): Promise<Buffer>;
export declare function compressJpeg(
  input: Uint8Array,
  options: JpegCompressOptions | null | undefined,
  signal: AbortSignal | null | undefined,
): Promise<Buffer>;

export declare function losslessCompressPngSync(input: Uint8Array, options?: PNGLosslessOptions | null): Buffer;
export declare function losslessCompressPng(input: Uint8Array, options?: PNGLosslessOptions | null): Promise<Buffer>;
export declare function losslessCompressPng(
  input: Uint8Array,
  options: PNGLosslessOptions | null | undefined,
  signal: AbortSignal | null | undefined,
): Promise<Buffer>;

/** Palette quantisation of 8-bit RGBA PNG files; other PNG files come back unchanged. */
export declare function pngQuantizeSync(input: Uint8Array, options?: PngQuantOptions | null): Buffer;
export declare function pngQuantize(input: Uint8Array, options?: PngQuantOptions | null): Promise<Buffer>;
export declare function pngQuantize(
  input: Uint8Array,
  options: PngQuantOptions | null | undefined,
  signal: AbortSignal | null | undefined,
): Promise<Buffer>;

// ---- Task classes: exported, never constructed (`new` throws) ------------------------

export declare class EncodeTask {
  private constructor();
}
export declare class PngQuantTask {
  private constructor();
}
export declare class CompressJpegTask {
  private constructor();
}
export declare class MetadataTask {
  private constructor();
}
export declare class LosslessPngTask {
  private constructor();
}
