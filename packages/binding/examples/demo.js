'use strict';

// The main job on a sample photo shipped with the tests: read it, apply its EXIF
// orientation, resize it and encode it in a few formats.
const fs = require('node:fs');
const path = require('node:path');
const { Transformer, compressJpeg } = require('..');

async function main() {
  const input = fs.readFileSync(path.join(__dirname, '..', 'tests', 'fixtures', 'camera_exif.jpg'));
  const { exif, ...metadata } = await new Transformer(input).metadata(true);
  console.log('input:', metadata, `(${input.length} bytes, ${Object.keys(exif || {}).length} EXIF fields)`);

  const transformer = new Transformer(input).rotate().resize(200);
  const outputs = {
    webp: await transformer.webp(75),
    png: await transformer.png(),
    jpeg: await transformer.jpeg(80),
    avif: await transformer.avif({ speed: 8 }),
  };
  for (const [format, bytes] of Object.entries(outputs)) {
    const { width, height } = new Transformer(bytes).metadataSync();
    console.log(`${format}: ${width}x${height}, ${bytes.length} bytes`);
  }
  const smaller = await compressJpeg(input);
  console.log(`lossless JPEG recompression: ${input.length} → ${smaller.length} bytes`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
