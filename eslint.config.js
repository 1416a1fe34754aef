// ESLint for the site's and the tests' JavaScript (the test web-lint). ESLint itself is pinned
// with the browser tests' packages: cd tests/web && npm ci, then tests/web/node_modules/.bin/eslint
// from here. The pages' modules, and the replay page's one classic script, are held to modern
// strictness; the scripts emscripten wraps
// into its output (program_pre.js, trace_node.js) are classic scripts that reach into its code.
'use strict';
const js = require('./tests/web/node_modules/@eslint/js');
const globals = require('./tests/web/node_modules/globals');

const strict = {
  'no-var': 'error',
  'prefer-const': 'error',
  'eqeqeq': 'error',
  'no-implicit-globals': 'error',
  'no-shadow': 'error',
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
};

module.exports = [
  // sw.js is a template, not JavaScript until the build writes its list of files in.
  { ignores: ['build/**', '**/node_modules/**', 'app/web/sw.js'] },
  { files: ['**/*.js', '**/*.mjs'], ...js.configs.recommended },
  // The pages' modules.
  { files: ['app/web/*.js'],
    ignores: ['app/web/program_pre.js', 'app/web/trace_node.js', 'app/web/sandbox_notice.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
    rules: strict },
  // The replay page's classic script, which runs where its modules cannot arrive.
  { files: ['app/web/sandbox_notice.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser }, rules: strict },
  // Run inside emscripten's output, beside the names it defines.
  { files: ['app/web/program_pre.js', 'app/web/trace_node.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, ...globals.node, Module: 'writable', GLImmediate: 'readonly',
                 GL: 'readonly', GLUT: 'readonly', Browser: 'readonly', FS: 'readonly',
                 getWasmTableEntry: 'readonly' } } },
  // This file, and the tests' and benchmarks' own JavaScript under node.
  { files: ['eslint.config.js'], languageOptions: { sourceType: 'commonjs', globals: globals.node } },
  { files: ['tests/**/*.js', 'tests/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
    rules: strict },
];
