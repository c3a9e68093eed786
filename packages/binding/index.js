'use strict';

const path = require('node:path');

// The addon built by `npm run build`; IMGBIND_ADDON points elsewhere (the sanitizer build).
const addonPath =
  process.env.IMGBIND_ADDON ||
  path.join(__dirname, '..', '..', 'build', 'release', 'packages', 'binding', 'image_binding.node');

module.exports = require(addonPath);
