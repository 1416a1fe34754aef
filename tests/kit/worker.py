"""The site's offline worker as the tests drive it.

  QUIET_PAGE             a page of the site that runs nothing, written beside the site's files
  look_for_update(s, u)  asks for a new worker now and waits for that look to end
  worker_report(driver)  Chromium's own account of its workers, for a failure's message

Chromium defers a registration's update while the page that asks for it is busy, and the live
and replay pages step the liquid on every turn of their event loop: asked from them, the look
has taken a minute. Asked from a quiet page of the same site, which the old worker serves as
well, it takes a second or two, and the wait ends because of the test's own question."""
import os

from .xsession import Failure, wait_for

QUIET_PAGE = "blank.txt"


def write_quiet_page(site_dir):
    with open(os.path.join(site_dir, QUIET_PAGE), "w") as blank:
        blank.write("a page of the site's origin\n")


def look_for_update(session, site_url):
    """registration.update() from the quiet page, awaited: a new worker is then installing
    (and, with a page of the old build open, waits), or there is none. The quiet page is left
    open."""
    session.goto(site_url + QUIET_PAGE)
    session.script("window.updateLooked = null;"
                   "navigator.serviceWorker.getRegistration().then(r => r.update()).then("
                   " () => { window.updateLooked = 'done'; },"
                   " e => { window.updateLooked = String(e); });")
    looked = wait_for("the look for a new worker", lambda: session.script(
        "return window.updateLooked"), 300)
    if looked != "done":
        raise Failure(f"registration.update() failed: {looked}")


def worker_report(driver):
    """What chrome://serviceworker-internals says of each worker (its state, whether it runs),
    read in a tab of its own that is closed again."""
    watching = driver.current_window_handle
    driver.switch_to.new_window("tab")
    try:
        driver.get("chrome://serviceworker-internals/")
        text = wait_for("Chromium's workers", lambda: driver.find_element(
            "tag name", "body").text if "Script:" in driver.find_element(
            "tag name", "body").text else None, 30)
        keys = ("Installation Status", "Running Status", "Version ID")
        return "; ".join(line for line in text.splitlines()
                         if line.endswith("worker:") or line.startswith(keys))
    except Failure as failure:
        return str(failure)
    finally:
        driver.close()
        driver.switch_to.window(watching)
