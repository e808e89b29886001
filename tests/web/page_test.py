#!/usr/bin/env python3
"""The web page in headless Chromium (WebGL on SwiftShader), served over
HTTP from 127.0.0.1, driven through the DevTools protocol.

usage: page_test.py CASE --chromium PATH --page DIR [--stepped DIR --still PATH]
  live        the canvas covers the page at device pixels, is lit and moves;
              the seed is the wall clock's and the page links to it
  like-still  the page on the stepped clock (?frames=120) shows what
              quillora-still renders for the same seed, size and moment
  input       full screen on a key; in it a key before arming is ignored and
              one after ends it, a repeated pointer position does not, a new one does
  hidden      a hidden page draws no frames, and draws again when shown
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium, Server, read_png, wait_until  # noqa: E402

# SwiftShader takes about a second of CPU for a frame of 400,000 points
# (docs/performance.md), so a loaded 2-core machine may draw one frame in
# several seconds; these are deadlines, not waits.
PAGE_SECONDS = 300

failures = 0


def check(ok, what):
    global failures
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures += 1


def frames(browser, session):
    return browser.evaluate(session, "window.quillora ? window.quillora.frames : 0") or 0


def wait_frames(browser, session, count, what):
    wait_until(what, PAGE_SECONDS, lambda: frames(browser, session) >= count)


def lit_pixels(rgb):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] or rgb[i + 1] or rgb[i + 2])


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def mean_difference(a, b):
    """Mean absolute difference per channel, in levels of 255."""
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def case_live(browser, server, _args):
    width, height = 320, 180
    before = int(time.time())
    session = browser.open_page(server.url("index.html"), width, height)
    wait_frames(browser, session, 3, "three frames drawn")
    after = int(time.time())
    seed = browser.evaluate(session, "window.quillora.seed")
    link = browser.evaluate(session, "document.getElementById('seed').getAttribute('href')")
    label = browser.evaluate(session, "document.getElementById('seed').textContent")
    check(before <= seed <= after, f"without ?seed the seed is the wall clock in seconds ({seed}, within {before}..{after})")
    check(link == f"?seed={seed}" and label == f"seed {seed}", f"the page shows its seed and links to it ({label!r}, {link!r})")
    w, h, first = browser.canvas_rgb(session)
    check((w, h) == (width, height), f"the canvas's buffer is the page's size, {w}x{h}")
    # The show opens with every point at the centre and the shells burst out
    # over its first seconds: a few per cent of the page is lit within them.
    try:
        lit = wait_until("1 % of the canvas lit", PAGE_SECONDS, lambda: lit_pixels(browser.canvas_rgb(session)[2]) >= w * h // 100)
        check(True, "the canvas is lit: at least 1 % of its pixels")
    except TimeoutError:
        lit = lit_pixels(browser.canvas_rgb(session)[2])
        check(False, f"the canvas is lit: only {lit} of {w * h} pixels")
    _, _, first = browser.canvas_rgb(session)
    drawn = frames(browser, session)
    wait_frames(browser, session, drawn + 5, "five more frames")
    _, _, later = browser.canvas_rgb(session)
    moved = differing_pixels(first, later)
    check(moved >= w * h // 200, f"the picture moves: {moved} pixels changed over five frames")

    # At twice the device pixels the buffer doubles, and a frame is still drawn.
    session2 = browser.open_page(server.url(f"index.html?seed={seed}"), width, height)
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": False}, session2)
    browser.call("Page.reload", {}, session2)
    wait_frames(browser, session2, 2, "frames at device scale 2")
    size = browser.evaluate(session2, "[document.getElementById('show').width, document.getElementById('show').height]")
    check(size == [2 * width, 2 * height], f"at devicePixelRatio 2 the canvas has {size[0]}x{size[1]} device pixels")
    again = browser.evaluate(session2, "window.quillora.seed")
    check(again == seed, f"the link's ?seed={seed} runs seed {again}")


def case_like_still(browser, _server, args):
    width, height, seed, frames_wanted = 320, 180, 20240601, 120
    tmp = tempfile.mkdtemp(prefix="quillora-web-still-")
    # Frame 120 is due at 2000 ms; the still tool's picture at 2.005 s is the
    # one on its surface once the clock has to pass 2005 ms, frame 120. The
    # other seed and the frame before are what a wrong seed or a clock one
    # frame off would show.
    stills = {"same": (seed, "2.005"), "other seed": (seed + 1, "2.005"), "frame before": (seed, "1.99")}
    running = {name: subprocess.Popen([args.still, "--seed", str(s), "--seconds", at, "--size", f"{width}x{height}",
                                       "--output", os.path.join(tmp, name.replace(" ", "-") + ".png")])
               for name, (s, at) in stills.items()}
    stepped = Server(args.stepped)
    try:
        session = browser.open_page(stepped.url(f"index.html?seed={seed}&frames={frames_wanted}"), width, height)
        wait_until(f"frame {frames_wanted} drawn", 600,
                   lambda: browser.evaluate(session, "window.quilloraSteppedDone === true"), interval=0.5)
        w, h, page = browser.canvas_rgb(session)
    finally:
        stepped.close()
    for name, process in running.items():
        check(process.wait() == 0, f"quillora-still of the {name} ran")
    _, _, still = read_png(os.path.join(tmp, "same.png"))
    _, _, other = read_png(os.path.join(tmp, "other-seed.png"))
    _, _, earlier = read_png(os.path.join(tmp, "frame-before.png"))
    check((w, h) == (width, height), f"the stepped page's canvas is {w}x{h}")
    # SwiftShader and llvmpipe place the same points through the same float
    # matrices and add the same colours; they can part only where a point's
    # square edge falls within a rounding of a pixel's centre, and in how each
    # rounds a blend to 8 bits. For scale, llvmpipe and softpipe differ in 181
    # of these 57,600 pixels. When this was written the page and the still
    # differed in 118 pixels, by 0.018 levels a channel on the mean; the still
    # of the frame before differs from the still by 0.131 levels (in only 145
    # pixels: this early the burst is small) and another seed's in some 2,000
    # pixels. So the mean is held to 0.05, under half a frame's change and
    # near three times what the two rasterisers make of the same frame.
    most_differing, largest_mean = 600, 0.05
    lit_page, lit_still = lit_pixels(page), lit_pixels(still)
    differ, mean = differing_pixels(page, still), mean_difference(page, still)
    print(f"   page: {lit_page} lit pixels; still: {lit_still}; {differ} pixels differ, "
          f"mean difference {mean:.4f} levels")
    check(abs(lit_page - lit_still) <= lit_still // 50, "the lit fractions agree to 2 %")
    check(differ <= most_differing, f"at most {most_differing} pixels differ from the still")
    check(mean <= largest_mean, f"the mean difference is at most {largest_mean} levels")
    for name, picture in (("other seed", other), ("frame before", earlier)):
        far, far_mean = differing_pixels(page, picture), mean_difference(page, picture)
        check(far > most_differing or far_mean > largest_mean,
              f"the still of the {name} ({far} pixels, {far_mean:.4f} levels) is outside the bounds")


def full_screen(browser, session):
    return browser.evaluate(session, "document.fullscreenElement !== null")


def armed(browser, session):
    return browser.evaluate(session, "window.quillora ? window.quillora.armed : false")


def key(browser, session):
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent", {"type": kind, "key": "a", "code": "KeyA", "text": "a" if kind == "keyDown" else "",
                                               "windowsVirtualKeyCode": 65}, session)


def move(browser, session, x, y):
    browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y}, session)


def still_full_screen_after_frames(browser, session, count):
    """Whether the page stays in full screen while it draws count more frames
    (any exit it was asked for has had that long to happen)."""
    drawn = frames(browser, session)
    wait_frames(browser, session, drawn + count, f"{count} more frames")
    return full_screen(browser, session)


def enter_full_screen_unarmed(browser, session):
    """A key outside full screen enters it, disarmed; then a key before
    arming leaves it there. Retried when arming came between the two reads
    around the key, which says nothing either way."""
    for _ in range(3):
        key(browser, session)
        wait_until("full screen after a key", PAGE_SECONDS, lambda: full_screen(browser, session))
        if armed(browser, session):
            continue
        key(browser, session)
        if armed(browser, session):
            continue
        return still_full_screen_after_frames(browser, session, 3)
    raise RuntimeError("the show armed every time before a key could be sent")


def case_input(browser, server, _args):
    session = browser.open_page(server.url("index.html?seed=7"), 320, 180)
    wait_until("armed outside full screen", PAGE_SECONDS, lambda: armed(browser, session))
    move(browser, session, 100, 50)
    check(not full_screen(browser, session), "outside full screen input ends nothing")
    check(enter_full_screen_unarmed(browser, session), "a key enters full screen, and a key before arming is ignored")
    wait_until("armed in full screen", PAGE_SECONDS, lambda: armed(browser, session))
    move(browser, session, 100, 50)
    check(still_full_screen_after_frames(browser, session, 3), "armed, a pointer report at the same position is ignored")
    key(browser, session)
    wait_until("full screen ended by a key", PAGE_SECONDS, lambda: not full_screen(browser, session))
    check(True, "armed, a key ends full screen")

    browser.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": 100, "y": 50, "button": "left", "clickCount": 1}, session)
    browser.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": 100, "y": 50, "button": "left", "clickCount": 1}, session)
    wait_until("full screen after a click", PAGE_SECONDS, lambda: full_screen(browser, session))
    check(True, "a click enters full screen")
    wait_until("armed in full screen", PAGE_SECONDS, lambda: armed(browser, session))
    move(browser, session, 101, 50)
    wait_until("full screen ended by moving the pointer", PAGE_SECONDS, lambda: not full_screen(browser, session))
    check(True, "armed, moving the pointer one pixel ends full screen")


def case_hidden(browser, server, _args):
    session = browser.open_page(server.url("index.html?seed=3"), 320, 180)
    wait_frames(browser, session, 3, "three frames drawn")
    # Another tab in front: this one is hidden, as a tab in the background is.
    target = browser.call("Target.getTargetInfo", {}, session)["targetInfo"]["targetId"]
    front = browser.call("Target.createTarget", {"url": "about:blank", "newWindow": False, "background": False})["targetId"]
    wait_until("the page hidden", PAGE_SECONDS, lambda: browser.evaluate(session, "document.hidden"))
    drawn = frames(browser, session)
    # As long as it took to draw three frames while shown, and longer.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if frames(browser, session) != drawn:
            break
        time.sleep(0.2)
    hidden_frames = frames(browser, session) - drawn
    check(hidden_frames == 0, f"hidden for 5 s, the page drew {hidden_frames} frames")
    browser.call("Target.activateTarget", {"targetId": target})
    browser.call("Target.closeTarget", {"targetId": front})
    wait_until("the page shown again", PAGE_SECONDS, lambda: not browser.evaluate(session, "document.hidden"))
    wait_frames(browser, session, drawn + 3, "frames again once shown")
    check(True, "shown again, the page draws frames")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["live", "like-still", "input", "hidden"])
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--stepped")
    parser.add_argument("--still")
    args = parser.parse_args()
    server = Server(args.page)
    browser = Chromium(args.chromium)
    try:
        {"live": case_live, "like-still": case_like_still, "input": case_input, "hidden": case_hidden}[args.case](
            browser, server, args)
    except (TimeoutError, RuntimeError) as error:
        check(False, str(error))
    finally:
        browser.close()
        server.close()
    passed = "every check passed" if failures == 0 else f"{failures} check(s) failed"
    print(f"web page {args.case}: {passed}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
