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
