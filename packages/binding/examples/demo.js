'use strict';

// Reads a sample photo shipped with the tests and reports what it is.
const fs = require('node:fs');
const path = require('node:path');
const { Transformer } = require('..');

const input = path.join(__dirname, '..', 'tests', 'fixtures', 'camera_exif.jpg');
const transformer = new Transformer(fs.readFileSync(input));

transformer.metadata(true).then((metadata) => {
  const { exif, ...rest } = metadata;
  console.log(`${path.basename(input)}:`, rest);
  console.log(`EXIF fields: ${Object.keys(exif || {}).length}, camera: ${exif?.Manufacturer} ${exif?.Model}`);
});
