#!/usr/bin/env python3
"""The site as an app that works offline, in a real headless Chromium: both pages name the web app
manifest, which Chromium reads without an error (the name, the icon, a standalone display), and
Chromium finds the site installable; after one visit to the page its service worker keeps every
file of the site in a cache named after this build; then, with the network switched off (the
DevTools protocol's Network.emulateNetworkConditions) and the server itself stopped, the page
opens and draws the liquid, the replay page plays the shipped session to plivora-trace's
digest, and a shared link plays to its digest. Before that, a new build of the site (another
file, another worker) replaces the old one whole: the build's own step names the new worker's
cache anew, and once no page of the old build is open, the old cache is gone and the pages are
the new build's.

Every wait polls until a generous deadline; none sleeps for a fixed time.

usage: offline_test.py SITE_DIRECTORY PLIVORA_TRACE"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))  # the kit
from kit.browser import Site, open_browser  # noqa: E402
from kit.pages import LivePage, ReplayPage, drag  # noqa: E402
from kit.site import kept_urls  # noqa: E402
from kit.worker import QUIET_PAGE, look_for_update, worker_report, write_quiet_page  # noqa: E402
from kit.xsession import PARTICLE, Checks, Failure, run_checks, wait_for  # noqa: E402

check = Checks()


def version_of(site_dir):
    with open(os.path.join(site_dir, "sw.js")) as worker:
        return re.search(r"var version = '(plivora-[0-9a-f]{16})';", worker.read())[1]


def rebuild_worker(site_dir):
    """sw.js written again by the build's own step, for the files the worker keeps now."""
    with open(os.path.join(site_dir, "sw.js")) as worker:
        files = re.findall(r"^  '([^']+)': '[0-9a-f]{64}'", worker.read(), re.M)[1:]  # not './'
    web = os.path.join(here, "..", "..", "app", "web")
    subprocess.run(["cmake", f"-DSITE={site_dir}", f"-DTEMPLATE={os.path.join(web, 'sw.js')}",
                    "-DFILES=" + ";".join(files), "-P",
                    os.path.join(web, "service_worker.cmake")], check=True, timeout=60)


def worker_state(session):
    return session.script(
        "return navigator.serviceWorker.getRegistration().then(r => r ? {"
        " active: r.active && r.active.state, waiting: !!r.waiting,"
        " controlled: !!navigator.serviceWorker.controller} : null)")


def caches_now(session):
    return session.script(
        "return caches.keys().then(names => Promise.all(names.map(name =>"
        " caches.open(name).then(c => c.keys()).then(keys => [name, keys.map(k => k.url)]))))")


def offline(session, on):
    session.driver.execute_cdp_cmd("Network.enable", {})
    session.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": on, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


def replayed_in(session, what):
    return ReplayPage(session).wait_for_digest(what, interval=0.5)["digest"]


def check_manifest(session, site):
    for page in ("", "replay.html"):
        session.goto(site.url + page)
        manifest = session.driver.execute_cdp_cmd("Page.getAppManifest", {})
        data = manifest.get("data") or ""
        check(manifest.get("url") == site.url + "manifest.webmanifest" and
              not manifest.get("errors"),
              f"{page or 'the page'} names the manifest, read without an error: "
              f"{manifest.get('url')!r} {manifest.get('errors')}")
    check(all(words in data for words in ('"name": "Plivora"', '"display": "standalone"',
                                          '"src": "plivora.svg"')),
          "the manifest has the name, a standalone display and the icon")
    session.goto(site.url)
    errors = session.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
    check(errors.get("installabilityErrors") == [],
          f"Chromium finds the site installable as an app: {errors}")


def take_over(session, newer, last_page):
    """Closes `last_page`, the tab of the old build's last page, and waits, from the current
    tab (a page of the site no worker serves), for the new build's worker to be in charge: its
    cache alone.

    Chromium lets the new worker take over once the old one has neither a page nor an event
    left. The old worker is stopped before its last page goes, as the browser would stop it
    some time later, so that the page's going is the moment it has nothing left."""
    driver = session.driver
    watching = driver.current_window_handle
    driver.execute_cdp_cmd("ServiceWorker.enable", {})
    driver.execute_cdp_cmd("ServiceWorker.stopAllWorkers", {})
    driver.switch_to.window(last_page)
    driver.close()
    driver.switch_to.window(watching)
    # Names only: a cache opened while the new worker deletes it would be made anew, empty,
    # and the test itself would have kept an old build's cache (seen under load).
    try:
        wait_for("the old build's cache to go", lambda: session.script(
            "return caches.keys()") == [newer] and session.script(
            "return navigator.serviceWorker.controller") is None, 300)
    except Failure as failure:
        raise Failure(f"{failure}: the caches {session.script('return caches.keys()')}; "
                      f"the browser's workers: {worker_report(driver)}")


def check_new_build(session, site, site_dir, version):
    """Another page, and so, through the build's own step, another worker and version."""
    with open(os.path.join(site_dir, "index.html")) as page:
        text = page.read()
    with open(os.path.join(site_dir, "index.html"), "w") as page:
        page.write(text.replace("<title>Plivora</title>",
                                '<title>Plivora</title><meta name="build" content="next">'))
    rebuild_worker(site_dir)
    newer = version_of(site_dir)
    check(newer != version, f"the build names the worker's cache anew: {newer}")
    # The new worker is asked for rather than waited for on the browser's own schedule, and
    # it installs (and waits, the quiet page being the old worker's) because of that question.
    look_for_update(session, site.url)
    wait_for("the new build's worker to wait", lambda: (worker_state(session) or {}).get(
        "waiting"), 300)
    session.goto(site.url)
    build = "return (document.querySelector('meta[name=build]') || {}).content || 'old'"
    check.until("while a page of the old build is open, the old build serves it",
                lambda: session.script(build), lambda built: built == "old")
    # No page of the old build open: the new worker takes over and drops the old cache. The
    # old build's tab is closed, not navigated away from, since a page kept in its back/forward
    # cache would keep the old worker in charge for as long as the browser keeps it. The cache
    # is watched from a page of the site that no worker serves (the DevTools protocol's bypass,
    # in a tab of its own); only once the old cache has gone does a page of the build open
    # through the worker again.
    driver = session.driver
    old_tab = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    session.goto(site.url + QUIET_PAGE)
    check(session.script("return navigator.serviceWorker.controller") is None,
          # read once: a page's worker is settled as it loads, and this worker claims none later
          "the page that watches the caches is one no worker serves")
    take_over(session, newer, old_tab)
    driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
    session.goto(site.url)
    check.until(f"a new build replaces the old one whole: only its cache, {newer}, all of the "
                f"site, and its page",
                lambda: (session.script(build), caches_now(session)),
                lambda seen: seen[0] == "next" and len(seen[1]) == 1 and seen[1][0][0] == newer
                and sorted(seen[1][0][1]) == kept_urls(site.url))


def check_offline(site, site_dir, trace_tool):
    expected = subprocess.run([trace_tool, os.path.join(site_dir, "sessions", "first.trace")],
                              capture_output=True, timeout=600).stdout.decode().strip()
    version = version_of(site_dir)
    with open_browser("chromium", site.url) as session:
        session.wait_for_frames(1)
        wait_for("the service worker", lambda: (worker_state(session) or {}).get("active")
                 == "activated", 120)
        check.until(lambda kept: f"one visit keeps every file of the site in the cache of this "
                                 f"build, {version}: {[(name, len(urls)) for name, urls in kept]}",
                    lambda: caches_now(session),
                    lambda kept: len(kept) == 1 and kept[0][0] == version and
                    sorted(kept[0][1]) == kept_urls(site.url))
        check_new_build(session, site, site_dir, version)

        wait_for("the page's program", lambda: session.script(
            "return !document.getElementById('share').disabled"), 60)
        drag(session, 1, [(300, 420), (330, 400), (360, 410)])
        link, shown, _ = LivePage(session).share()
        offline(session, True)
        site.close()
        session.goto(site.url)
        session.wait_for_frames(100)
        check.until(lambda seen: f"offline, with no server, the page opens from the worker and "
                                 f"draws the liquid: {seen[1]} particle pixels",
                    lambda: (worker_state(session), session.screenshot().count(PARTICLE)),
                    lambda seen: (seen[0] or {}).get("controlled") and seen[1] > 3000)
        session.goto(site.url + "replay.html?trace=sessions/first.trace")
        ReplayPage(session).wait_for_program(120)
        session.script("for (let k = 0; k < 6; k++) document.getElementById('faster').click()")
        check.until(lambda speed: f"offline, the clicks make it 64 steps a frame: {speed!r}",
                    lambda: session.script("return document.getElementById('speed').textContent"),
                    lambda speed: speed == "64 steps a frame")
        digest = replayed_in(session, "the shipped session offline")
        check(digest == expected, f"offline, the replay page plays the shipped session to "
                                  f"plivora-trace's digest: {digest!r}")
        session.goto("about:blank")
        session.goto(link)
        digest = replayed_in(session, "a shared link offline")
        check(digest == shown, f"offline, a shared link plays to its digest: {digest!r}")
        check_manifest(session, site)


def main():
    site_dir, trace_tool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "site")
        shutil.copytree(site_dir, copy)  # the test changes it to make a new build
        # A minute old, so that the new build's files are newer by the server's whole-second
        # clock: a file rewritten within the second it was served would be "not modified".
        for folder, _, names in os.walk(copy):
            for name in names:
                os.utime(os.path.join(folder, name), (time.time() - 60,) * 2)
        write_quiet_page(copy)
        with Site(copy) as site:
            check_offline(site, copy, trace_tool)


if __name__ == "__main__":
    run_checks(main, check)
