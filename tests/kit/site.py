"""The site as the offline worker must keep it: every file of the build, the scope's own './'
being index.html. Written out here, not read from the build, so that a file the build leaves
out of the worker's list fails the tests."""
KEPT = ("./", "index.html", "replay.html", "site.css", "live_page.js", "replay_page.js",
        "sandbox_notice.js", "live_controls.js", "replay_controls.js", "timeline.js",
        "startup.js", "key_map.js", "share_link.js", "save_share.js", "program.js",
        "fullscreen.js", "keyboard_pointer.js", "manifest.webmanifest", "plivora.svg",
        "sessions/first.trace", "sessions/stir.trace", "gif.js", "gif_worker.js",
        "gif_encoder.js", "gif_player.html", "gif_player.js", "gifenc.js", "gifenc.LICENSE.md",
        "controls_table.js", "limits.js", "plivora.js", "plivora.wasm", "replay.js",
        "replay.wasm")


def kept_urls(base):
    """The addresses of KEPT under `base`, the site's address (ending in '/'), sorted."""
    return sorted(base + ("" if name == "./" else name) for name in KEPT)
