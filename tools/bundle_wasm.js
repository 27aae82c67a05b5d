'use strict';
module.exports = { writeBundle() { return true; } };
