'use strict';

// The bench inputs: synthetic pictures made once into .cache/, and real photos from the
// shared corpus when it is there (IMGBIND_CORPUS points elsewhere).
const fs = require('node:fs');
const path = require('node:path');

const cacheDir = path.join(__dirname, '.cache');
const corpusDir =
  process.env.IMGBIND_CORPUS || path.join(__dirname, '..', '..', '..', '..', 'shared', 'corpus');

// A 12 MP phone photo (EXIF orientation 6, ICC profile), and a 6 MP one that gives the
// real 3 MP RGBA PNG.
const realJpegSource = 'jpeg/large/dog_exif_extended_xmp_icc.jpg';
const realPngSource = 'jpeg/large/hato.jpg';

function cached(name, make) {
  const file = path.join(cacheDir, name);
  if (!fs.existsSync(file)) {
    fs.mkdirSync(cacheDir, { recursive: true });
    return make().then((bytes) => {
      fs.writeFileSync(file, bytes);
      return { file, bytes };
    });
  }
  return Promise.resolve({ file, bytes: fs.readFileSync(file) });
}

// A smooth picture: noise enlarged, so it compresses like a photo without being one.
function synthetic(sharp, name, width, height, channels, encode) {
  return cached(name, async () => {
    const small = sharp({
      create: {
        width: width >> 4,
        height: height >> 4,
        channels,
        background: { r: 0, g: 0, b: 0, alpha: 0.5 },
        noise: { type: 'gaussian', mean: 128, sigma: 60 },
      },
    });
    const seed = await small.png().toBuffer();
    return encode(sharp(seed).resize(width, height, { kernel: 'cubic' }));
  });
}

// RGBA of a real photo: its colour, and an alpha channel of its own luminance.
async function withLuminanceAlpha(sharp, input) {
  const { data, info } = await sharp(input).removeAlpha().raw().toBuffer({ resolveWithObject: true });
  const rgba = Buffer.alloc(info.width * info.height * 4);
  for (let i = 0, j = 0; i < data.length; i += 3, j += 4) {
    data.copy(rgba, j, i, i + 3);
    rgba[j + 3] = Math.round(0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2]);
  }
  return { rgba, width: info.width, height: info.height };
}

async function rgbaPng(sharp, input) {
  const { rgba, width, height } = await withLuminanceAlpha(sharp, input);
  return sharp(rgba, { raw: { width, height, channels: 4 } }).png().toBuffer();
}

// Each set: a 12 MP JPEG and a 3 MP (2000 × 1500) 8-bit RGBA PNG; `label` says where
// they come from. The real set is missing without the corpus.
async function inputSets(sharp) {
  const sets = [];
  const jpeg = await synthetic(sharp, 'photo-12mp.jpg', 4000, 3000, 3, (s) =>
    s.jpeg({ quality: 90 }).toBuffer(),
  );
  const png = await synthetic(sharp, 'rgba-3mp.png', 2000, 1500, 4, (s) => s.png().toBuffer());
  sets.push({ name: 'synthetic', label: 'enlarged noise, 4000x3000 JPEG q90 and 2000x1500 RGBA PNG', jpeg, png });

  const jpegSource = path.join(corpusDir, realJpegSource);
  const pngSource = path.join(corpusDir, realPngSource);
  if (fs.existsSync(jpegSource) && fs.existsSync(pngSource)) {
    const real = await cached('hato-rgba-2000x1500.png', async () => {
      const crop = await sharp(pngSource)
        .extract({ left: 541, top: 274, width: 2000, height: 1500 })
        .toBuffer();
      return rgbaPng(sharp, crop);
    });
    sets.push({
      name: 'photo',
      label:
        `corpus ${realJpegSource} (4032x3024, ICC, EXIF orientation 6, not applied by either) and ` +
        `the 2000x1500 centre of ${realPngSource} as RGBA PNG, alpha = luminance`,
      jpeg: { file: jpegSource, bytes: fs.readFileSync(jpegSource) },
      png: real,
    });
  }
  return sets;
}

module.exports = { cacheDir, corpusDir, cached, inputSets, rgbaPng };
