// A page's keys, from the one keys table (controls_table.js, written by the build from
// app/controls.hpp): keyMap(controls, 'livePage', { pause, restart, ... }) gives each key the
// table gives that page the function named for its action, as event.key names the key.
// An action of the page's without a function is a fault of the page, said at once.
export function keyMap(controls, page, acts) {
  const map = {};
  for (const row of controls) {
    if (!(page in row.does)) continue;
    if (typeof acts[row.name] !== 'function') {
      throw new Error(`key_map.js: the ${page} has no action for "${row.name}"`);
    }
    for (const key of row.keys) map[key] = acts[row.name];
  }
  return map;
}
