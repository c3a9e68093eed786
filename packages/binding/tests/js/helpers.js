'use strict';

const path = require('node:path');

const buildDir = path.join(__dirname, '..', '..', '..', '..', 'build', 'release', 'packages', 'binding');

// The module under test and the test-only addon over the same binding layer.
exports.addonPath = process.env.IMGBIND_ADDON || path.join(buildDir, 'image_binding.node');
exports.testkitPath = process.env.IMGBIND_TESTKIT || path.join(buildDir, 'tests', 'imgbind_testkit.node');

exports.loadModule = () => require(exports.addonPath);
exports.loadTestkit = () => require(exports.testkitPath);

const fs = require('node:fs');

exports.fixture = (name) => fs.readFileSync(path.join(__dirname, '..', 'fixtures', name));

// The thrown or rejected error of `fn` (sync or async).
exports.caught = async (fn) => {
  try {
    await fn();
  } catch (err) {
    return err;
  }
  throw new Error('expected a failure');
};

// A JPEG with an EXIF APP1 segment holding only an Orientation entry, placed right after SOI.
exports.withExifOrientation = (jpeg, orientation) => {
  const tiff = Buffer.from([
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, // little-endian header, IFD0 at 8
    0x01, 0x00, // one entry
    0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, orientation, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // no next IFD
  ]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const header = Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 0xff]);
  return Buffer.concat([jpeg.subarray(0, 2), header, payload, jpeg.subarray(2)]);
};
