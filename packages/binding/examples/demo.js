'use strict';

// Loads the module and shows what it exports.
const binding = require('..');

for (const [name, value] of Object.entries(binding)) {
  if (typeof value === 'function') {
    console.log(`${name}: ${value.prototype ? 'class' : 'function'}`);
  } else {
    console.log(`${name}: ${JSON.stringify(value)}`);
  }
}
