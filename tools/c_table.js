// What the Unicode table generators write alike: code points as hex, and
// uint32_t arrays as C++ source.
'use strict';

function hex(n) {
  return n.toString(16).toUpperCase().padStart(4, '0');
}

function word(n) {
  return '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

// A constexpr uint32_t array named `name`, `perLine` words a line.
function emitArray(name, items, perLine) {
  const lines = [];
  for (let i = 0; i < items.length; i += perLine) {
    lines.push('    ' + items.slice(i, i + perLine).map(word).join(', ') + ',');
  }
  return `static constexpr uint32_t ${name}[${items.length}] = {\n${lines.join('\n')}\n};\n`;
}

module.exports = { hex, emitArray };
