#!/usr/bin/env python3
"""The web page in headless Chromium (WebGL on SwiftShader), served over
HTTP from 127.0.0.1, driven through the DevTools protocol.

usage: page_test.py CASE --chromium PATH --page DIR [--stepped DIR --still PATH]
  live        the canvas covers the page at device pixels, is lit and moves;
              the seed is the wall clock's and the page links to it
  like-still  the page drawn by WebGL (?renderer=gl) on the stepped clock
              (?frames=120) shows what quillora-still renders for the same seed
              (one above 2^31), size and moment, within the rasterisers' bound
  scaled      the same at devicePixelRatio 2 against the still of twice its
              size standing for its own: points of 6 CSS pixels, 12 device pixels
  software    the page drawn by its software renderer shows quillora-still's
              picture byte for byte, with WebAssembly SIMD and without, put
              on a 2D canvas and through WebGL, at devicePixelRatio 2 on a
              canvas that outgrows the first memory; and nearer the WebGL
              page's picture than llvmpipe's is
  choice      the software renderer where WebGL is SwiftShader or missing, WebGL
              where it names a GPU; ?renderer=gl and ?renderer=software force
              either; ?renderer=gl without WebGL says so
  fps         ?fps: once a second the frame rate and the renderer in a corner,
              60 frames a second on the stepped clock, also in full screen
  input       full screen on a key; in it a key before arming is ignored and
              one after ends it, a repeated pointer position does not, a new one does
  hidden      a hidden page draws no frames, and draws again when shown; told
              it is hidden while its animation frames go on, it draws none and
              its steps go on
  lost        its WebGL context lost, the page says so, counts no frames while
              its steps go on, and once the context is back draws the show again
  explains    opened as a file it says how to serve it, in the README's words;
              it says "Loading…" until its first frame, and a sentence where
              its program does not arrive, or WebAssembly or JavaScript is off
  address     ?seed= read as a whole number with any leading zeros, 0..4294967295,
              ?renderer= as gl, software or nothing; anything else named on the
              page in a few dozen characters at most
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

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


def steps(browser, session):
    return browser.evaluate(session, "window.quillora ? window.quillora.steps : 0") or 0


def shown_message(browser, session):
    """The text of the page's message line as it reads on the page (lines
    apart), or "" where none is shown."""
    return browser.evaluate(session, """(() => {
        const m = document.getElementById("message");
        if (!m || m.hidden || m.offsetHeight == 0) return "";
        const r = m.getBoundingClientRect();
        return r.bottom > 0 && r.top < innerHeight ? m.innerText.trim() : "";
    })()""")


def start_stills(still, size, pictures):
    """quillora-still's pictures, started side by side: name → (seed,
    seconds, more arguments[, QUILLORA_RENDERER]). The still tool draws with
    the software renderer here (its GL is llvmpipe) unless told "gl".
    Returns a function that waits for them and gives name → RGB bytes."""
    tmp = tempfile.mkdtemp(prefix="quillora-web-still-")

    def png(name):
        return os.path.join(tmp, name.replace(" ", "-") + ".png")

    def start(name, seed, at, more, renderer=""):
        return subprocess.Popen([still, "--seed", str(seed), "--seconds", at, "--size", size, *more, "--output", png(name)],
                                env=dict(os.environ, QUILLORA_RENDERER=renderer))
    running = {name: start(name, *picture) for name, picture in pictures.items()}

    def collect():
        try:
            for name, process in running.items():
                check(process.wait() == 0, f"quillora-still of the {name} ran")
            return {name: read_png(png(name))[2] for name in pictures}
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    return collect


def stepped_page(browser, args, query, width, height, scale=1, first_script=None):
    """The stepped page's session once its last frame is drawn, and the
    files it asked for."""
    stepped = Server(args.stepped)
    try:
        session = browser.open_page(stepped.url(f"index.html?{query}"), width, height, scale, first_script)
        # Its program may also stop (Emscripten's abort: out of memory, say).
        wait_until(f"the stepped page's last frame ({query})", 600, lambda: browser.evaluate(
            session, "window.quilloraSteppedDone === true || (window.Module && Module.aborted) === true"), interval=0.5)
        if browser.evaluate(session, "(window.Module && Module.aborted) === true"):
            raise RuntimeError(f"the stepped page ({query}) stopped: {shown_message(browser, session)!r}")
        return session, stepped.asked
    finally:
        stepped.close()


def stepped_picture(browser, args, query, width, height, scale=1):
    """The stepped page's canvas once its last frame is drawn."""
    session, _ = stepped_page(browser, args, query, width, height, scale)
    picture = browser.canvas_rgb(session)
    browser.close_page(session)
    return picture


def like(page, still, others, most_differing, largest_mean):
    """The page against the still of the same moment, within the bounds;
    each other picture (what a fault would show) outside them."""
    lit_page, lit_still = lit_pixels(page), lit_pixels(still)
    differ, mean = differing_pixels(page, still), mean_difference(page, still)
    print(f"   page: {lit_page} lit pixels; still: {lit_still}; {differ} pixels differ, "
          f"mean difference {mean:.4f} levels")
    check(abs(lit_page - lit_still) <= lit_still // 50, "the lit fractions agree to 2 %")
    check(differ <= most_differing, f"at most {most_differing} pixels differ from the still")
    check(mean <= largest_mean, f"the mean difference is at most {largest_mean} levels")
    for name, picture in others.items():
        far, far_mean = differing_pixels(page, picture), mean_difference(page, picture)
        check(far > most_differing or far_mean > largest_mean,
              f"the still of the {name} ({far} pixels, {far_mean:.4f} levels) is outside the bounds")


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
    drawn, stepped = frames(browser, session), steps(browser, session)
    # A second of the show's time and five frames at least: frames come 60
    # times a second from the software renderer, one or two from WebGL on
    # SwiftShader.
    wait_frames(browser, session, drawn + 5, "five more frames")
    wait_until("a second of the show's steps", PAGE_SECONDS, lambda: steps(browser, session) >= stepped + 60)
    _, _, later = browser.canvas_rgb(session)
    moved = differing_pixels(first, later)
    check(moved >= w * h // 200, f"the picture moves: {moved} pixels changed over a second")

    # At twice the device pixels the buffer doubles, and a frame is still drawn.
    session2 = browser.open_page(server.url(f"index.html?seed={seed}"), width, height, scale=2)
    wait_frames(browser, session2, 2, "frames at device scale 2")
    size = browser.evaluate(session2, "[document.getElementById('show').width, document.getElementById('show').height]")
    check(size == [2 * width, 2 * height], f"at devicePixelRatio 2 the canvas has {size[0]}x{size[1]} device pixels")
    again = browser.evaluate(session2, "window.quillora.seed")
    check(again == seed, f"the link's ?seed={seed} runs seed {again}")


def case_like_still(browser, _server, args):
    # A seed above 2^31, the top of the range: read anywhere as a signed
    # 32-bit number it would be −1, and another seed's picture.
    width, height, seed, frames_wanted = 320, 180, 4294967295, 120
    # Frame 120 is due at 2000 ms; the still tool's picture at 2.005 s is the
    # one on its surface once the clock has to pass 2005 ms, frame 120. The
    # other seed and the frame before are what a wrong seed or a clock one
    # frame off would show. The still tool draws with the software renderer
    # here, and with llvmpipe's GL when told to.
    stills = start_stills(args.still, f"{width}x{height}",
                          {"same": (seed, "2.005", []), "other seed": (seed - 1, "2.005", []),
                           "frame before": (seed, "1.99", []), "llvmpipe": (seed, "2.005", [], "gl")})
    session, _ = stepped_page(browser, args, f"seed={seed}&frames={frames_wanted}&renderer=gl", width, height)
    drawer = browser.evaluate(session, "window.quillora.drawer")
    w, h, page = browser.canvas_rgb(session)
    pictures = stills()
    check(drawer == "gl", f"?renderer=gl draws with WebGL ({drawer!r})")
    check((w, h) == (width, height), f"the stepped page's canvas is {w}x{h}")
    # SwiftShader and the software renderer place the same points through the
    # same float matrices and add the same colours; they can part only where
    # a point's square edge falls within a rounding of a pixel's centre, and
    # in how each rounds a blend to 8 bits. For scale, llvmpipe and softpipe
    # differ in 120 of these 57,600 pixels. When this was written the page
    # and llvmpipe's still differed in 81 pixels, by 0.019 levels a channel on
    # the mean; the still of the frame before differs from the still by 0.139
    # levels (in only 111 pixels: this early the burst is small) and another
    # seed's in some 1,450 pixels. So the mean is held to 0.05, under half a
    # frame's change and near three times what two rasterisers make of the
    # same frame.
    like(page, pictures["same"], {"other seed": pictures["other seed"], "frame before": pictures["frame before"]},
         most_differing=600, largest_mean=0.05)
    # The software renderer rounds a blend as SwiftShader and GPUs do, where
    # llvmpipe rounds colour and alpha to 8 bits first and fades the faintest
    # level away: its picture is the nearer of the two to the WebGL page's.
    ours, theirs = pictures["same"], pictures["llvmpipe"]
    print(f"   against the WebGL page: the software renderer's still {differing_pixels(page, ours)} pixels, "
          f"{mean_difference(page, ours):.4f} levels; llvmpipe's {differing_pixels(page, theirs)} pixels, "
          f"{mean_difference(page, theirs):.4f} levels")
    check(mean_difference(page, ours) < mean_difference(page, theirs) and
          differing_pixels(page, ours) < differing_pixels(page, theirs),
          "the software renderer's still is nearer the WebGL page's picture than llvmpipe's")


def case_scaled(browser, _server, args):
    # The page at devicePixelRatio 2: a canvas of 640x360 device pixels for
    # 320x180 CSS pixels, points of 12 device pixels. The still tool's
    # picture of a 320x180 screen at 640x360 (--as-seen-on) is that screen's
    # show scaled to twice its size, points of 12 pixels too; its plain
    # 640x360 picture has points of 6 device pixels, as a page sizing its
    # points in device pixels would draw them.
    width, height, seed, frames_wanted = 320, 180, 20240601, 30
    # Frame 30 is due at 500 ms; the still at 0.505 s is frame 30.
    stills = start_stills(args.still, f"{2 * width}x{2 * height}",
                          {"same": (seed, "0.505", ["--as-seen-on", f"{width}x{height}"]),
                           "6-pixel points": (seed, "0.505", [])})
    w, h, page = stepped_picture(browser, args, f"seed={seed}&frames={frames_wanted}&renderer=gl", width, height,
                                 scale=2)
    pictures = stills()
    check((w, h) == (2 * width, 2 * height), f"the stepped page's canvas at devicePixelRatio 2 is {w}x{h}")
    # Points of twice the side have twice the edge on which the rasterisers
    # may part: twice the pixels allowed to differ. When this was written the
    # page and the still differed in 133 pixels, by 0.005 levels on the mean;
    # the still of 6-pixel points in 415 pixels, by 0.32 levels.
    like(page, pictures["same"], {"6-pixel points": pictures["6-pixel points"]}, most_differing=1200, largest_mean=0.05)


# Where the browser has no WebAssembly SIMD: every module fails to validate
# as the page asks, so it loads the one without vectors.
NO_SIMD = "WebAssembly.validate = function () { return false; };"


def case_software(browser, server, args):
    # The software renderer's arithmetic is the same in WebAssembly as on
    # x86-64: the stepped page at the still's seed, size and moment is its
    # picture byte for byte, whichever module draws and however the picture
    # reaches the canvas. quillora-still draws with the software renderer
    # here (its GL is llvmpipe).
    width, height, seed, frames_wanted = 320, 180, 4294967295, 120
    stills = start_stills(args.still, f"{width}x{height}",
                          {"same": (seed, "2.005", []), "frame before": (seed, "1.99", [])})
    ways = [("WebAssembly SIMD, put on a 2D canvas", "", None, "quillora.wasm", True, "2d"),
            ("no SIMD in the browser", "", NO_SIMD, "quillora-nosimd.wasm", False, "2d"),
            ("through WebGL", "&present=webgl", None, "quillora.wasm", True, "webgl")]
    drawn = {}
    for name, more, first, module, simd, present in ways:
        session, asked = stepped_page(browser, args, f"seed={seed}&frames={frames_wanted}{more}", width, height,
                                      first_script=first)
        report = browser.evaluate(session, "[quillora.drawer, quillora.simd, quillora.present]")
        drawn[name] = browser.canvas_rgb(session)
        browser.close_page(session)
        loaded = sorted(path for path in asked if path.endswith(".wasm"))
        check(report == ["software", simd, present] and loaded == [module],
              f"{name}: the software renderer draws, from {loaded} ({report})")
    pictures = stills()
    check(pictures["frame before"] != pictures["same"], "the still of the frame before is another picture")
    for name, (w, h, page) in drawn.items():
        differ = differing_pixels(page, pictures["same"]) if len(page) == len(pictures["same"]) else w * h
        check((w, h) == (width, height) and page == pictures["same"],
              f"{name}: the page is the still byte for byte ({w}x{h}, {differ} pixels differ)")

    # At devicePixelRatio 2 on a page of 1280x720 CSS pixels: 2560x1440 device
    # pixels, points of 12, against the still of that size standing for the
    # 1280x720 screen. The picture (14.1 MiB) and its points' squares (9.2
    # MiB) do not fit beside the stores (42 MiB) in the first 64 MiB: the
    # memory grows.
    width, height, seed, frames_wanted = 1280, 720, 20240601, 30
    stills = start_stills(args.still, f"{2 * width}x{2 * height}",
                          {"same": (seed, "0.505", ["--as-seen-on", f"{width}x{height}"])})
    session, _ = stepped_page(browser, args, f"seed={seed}&frames={frames_wanted}", width, height, scale=2)
    memory = browser.evaluate(session, "quillora.memoryBytes")
    w, h, page = browser.canvas_rgb(session)
    browser.close_page(session)
    still = stills()["same"]
    check(memory > 64 << 20, f"the memory grew past 64 MiB, to {memory / (1 << 20):.0f} MiB")
    check((w, h) == (2 * width, 2 * height) and page == still and lit_pixels(page) > 0,
          f"at devicePixelRatio 2 the {w}x{h} page is the still byte for byte ({lit_pixels(page)} pixels lit)")

    # A canvas of more than 16384 device pixels a side (640x360 at
    # devicePixelRatio 30) has no picture: the page says so and draws
    # nothing; back at a size it can hold, it draws again and says nothing.
    session = browser.open_page(server.url("index.html?seed=3"), 640, 360, scale=30)
    said = wait_until("a line on the picture's size", PAGE_SECONDS,
                      lambda: (lambda text: text != "Loading…" and text)(shown_message(browser, session)))
    drawn = frames(browser, session)
    check("19200×10800" in said and drawn == 0, f"at 19200x10800 the page says {said!r} and drew {drawn} frames")
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 640, "height": 360, "deviceScaleFactor": 1, "mobile": False}, session)
    wait_frames(browser, session, 3, "frames at 640x360")
    check(shown_message(browser, session) == "", "at 640x360 it draws and says nothing")


# A GPU's renderer, as WEBGL_debug_renderer_info names one: what the page
# sees of this browser's WebGL (SwiftShader) in its place.
GPU = """(() => {
    const name = "ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002503) Direct3D11 vs_5_0 ps_5_0, D3D11)";
    const real = WebGLRenderingContext.prototype.getParameter;
    WebGLRenderingContext.prototype.getParameter = function (what) {
        return what === 0x9246 ? name : real.call(this, what);  // UNMASKED_RENDERER_WEBGL
    };
})();"""


def drawer_of(browser, session):
    """(drawer, the renderer WebGL named) once the page has chosen."""
    wait_until("the page's choice of drawer", PAGE_SECONDS,
               lambda: browser.evaluate(session, "window.quillora ? window.quillora.drawer : ''"))
    return browser.evaluate(session, "[quillora.drawer, quillora.renderer]")


def case_choice(browser, server, args):
    # Chosen by itself: the software renderer where WebGL is SwiftShader (as
    # here), WebGL where it names a GPU; ?renderer= forces either way, and
    # anything else it says is named and chosen by itself.
    cases = [("", None, "software"), ("renderer=gl", None, "gl"), ("renderer=software", None, "software"),
             ("renderer=", None, "software"), ("renderer=GPU", None, "software"),
             ("", GPU, "gl"), ("renderer=software", GPU, "software"), ("renderer=gl", GPU, "gl")]
    for query, first, wanted in cases:
        session = browser.open_page(server.url(f"index.html?seed=9&{query}"), 320, 180, first_script=first)
        drawer, renderer = drawer_of(browser, session)
        seen = "a GPU" if first else "SwiftShader"
        check(drawer == wanted and (first is not None or "SwiftShader" in renderer),
              f"?{query} where WebGL is {seen} ({renderer!r}): the {drawer!r} drawer")
        if wanted == "software" and first is None:
            wait_frames(browser, session, 3, f"frames drawn with ?{query}")
        browser.close_page(session)

    # A browser without WebGL: the software renderer draws, on a 2D canvas;
    # told to draw with WebGL, the page says it cannot.
    plain = Chromium(args.chromium, ["--disable-3d-apis"])
    try:
        session = plain.open_page(server.url("index.html?seed=11"), 320, 180)
        drawer, renderer = drawer_of(plain, session)
        wait_frames(plain, session, 3, "frames without WebGL")
        w, h, picture = plain.canvas_rgb(session)
        check(drawer == "software" and renderer is None and shown_message(plain, session) == "",
              f"without WebGL the software renderer draws ({drawer!r}, {renderer!r}), and the page says nothing")
        wait_until("the canvas lit without WebGL", PAGE_SECONDS,
                   lambda: lit_pixels(plain.canvas_rgb(session)[2]) >= w * h // 100)
        check(True, "without WebGL the canvas is lit: at least 1 % of its pixels")
        session = plain.open_page(server.url("index.html?seed=11&renderer=gl"), 320, 180)
        said = wait_until("a message without WebGL", PAGE_SECONDS,
                          lambda: (lambda text: text != "Loading…" and text)(shown_message(plain, session)))
        check("WebGL" in said and "renderer=gl" in said, f"?renderer=gl without WebGL: the page says {said!r}")
        check(not about_shown(plain, session), "?renderer=gl without WebGL: no seed or full screen offered")
    finally:
        plain.close()


FRAME_RATE = re.compile(r"^(\d+\.\d) frames/s, (software renderer on 1 thread \(WebAssembly SIMD\)|WebGL renderer)$")


def frame_rate_line(browser, session):
    """The ?fps line as shown (visible, against the top right corner), or ""."""
    return browser.evaluate(session, """(() => {
        const line = document.getElementById("fps");
        if (line.hidden || line.offsetHeight == 0) return "";
        const r = line.getBoundingClientRect();
        return innerWidth - r.right < 20 && r.top < 20 && r.bottom < innerHeight / 3 ? line.textContent : "";
    })()""")


def case_fps(browser, server, args):
    # On the stepped clock a frame is drawn every 1/60 s of the page's time:
    # the line says 60 frames a second (a second of the clock holds 60 or,
    # with a millisecond's slip, 59 frames), and names the renderer.
    session, _ = stepped_page(browser, args, "seed=5&frames=150&fps", 320, 180)
    said = frame_rate_line(browser, session)
    match = FRAME_RATE.match(said)
    check(match is not None and 59.0 <= float(match.group(1)) <= 60.0 and "software" in said,
          f"?fps on the stepped clock: {said!r}")
    browser.close_page(session)
    session, _ = stepped_page(browser, args, "seed=5&frames=150", 320, 180)
    check(frame_rate_line(browser, session) == "", "without ?fps no frame rate is shown")
    browser.close_page(session)

    # Live, with WebGL: the line comes once a second of frames, in full
    # screen too (the line is inside what goes full screen).
    session = browser.open_page(server.url("index.html?seed=5&fps&renderer=gl"), 320, 180)
    said = wait_until("the frame rate's line", PAGE_SECONDS, lambda: frame_rate_line(browser, session))
    match = FRAME_RATE.match(said)
    check(match is not None and float(match.group(1)) > 0 and "WebGL" in said, f"?fps&renderer=gl: {said!r}")
    key(browser, session)
    wait_until("full screen after a key", PAGE_SECONDS, lambda: full_screen(browser, session))
    inside = browser.evaluate(session, "document.fullscreenElement.contains(document.getElementById('fps'))")
    check(inside and frame_rate_line(browser, session) != "", "in full screen the frame rate is shown")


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

    # A browser that goes on calling a hidden page's animation frames (headless
    # Chromium calls none, above): the page is told it is hidden, as
    # document.hidden and visibilityState would say, while it stays in front
    # and its animation frames keep coming (counted by a loop of the test's own).
    browser.evaluate(session, """(() => {
        window.testHidden = true;
        Object.defineProperty(document, "hidden", {configurable: true, get: () => window.testHidden});
        Object.defineProperty(document, "visibilityState", {configurable: true,
                                                            get: () => window.testHidden ? "hidden" : "visible"});
        document.dispatchEvent(new Event("visibilitychange"));
        window.testAnimationFrames = 0;
        (function count() { window.testAnimationFrames++; requestAnimationFrame(count); })();
    })()""")
    drawn, stepped = frames(browser, session), steps(browser, session)
    # A second of the show's time (60 steps) over at least 30 animation frames.
    wait_until("60 steps while told it is hidden", PAGE_SECONDS, lambda: steps(browser, session) >= stepped + 60)
    wait_until("30 animation frames while told it is hidden", PAGE_SECONDS,
               lambda: browser.evaluate(session, "window.testAnimationFrames") >= 30)
    hidden_frames = frames(browser, session) - drawn
    check(hidden_frames == 0, f"told it is hidden, over {steps(browser, session) - stepped} steps and "
                              f"{browser.evaluate(session, 'window.testAnimationFrames')} animation frames "
                              f"the page drew {hidden_frames} frames")
    browser.evaluate(session, "window.testHidden = false; document.dispatchEvent(new Event('visibilitychange'))")
    wait_frames(browser, session, drawn + 3, "frames again once told it is shown")
    check(True, "told it is shown again, the page draws frames")


def lose_context(browser, session):
    """The canvas's WebGL context lost through WEBGL_lose_context, as a GPU
    reset loses it; returns (frames, steps) at that moment."""
    return browser.evaluate(session, """(() => {
        const gl = document.getElementById("show").getContext("webgl");
        window.testLoseContext = gl.getExtension("WEBGL_lose_context");
        window.testLoseContext.loseContext();
        return [window.quillora.frames, window.quillora.steps];
    })()""")


def case_lost(browser, server, _args):
    # WebGL's context is the GL drawer's (the software renderer draws on a 2D
    # canvas, which keeps its picture itself).
    width, height = 320, 180
    session = browser.open_page(server.url("index.html?seed=5&renderer=gl"), width, height)
    browser.call("Log.enable", {}, session)
    wait_frames(browser, session, 3, "three frames drawn")
    built = browser.evaluate(session, "window.quillora.buildMs")
    drawn, stepped = lose_context(browser, session)
    said = wait_until("a line on the lost picture", PAGE_SECONDS, lambda: shown_message(browser, session))
    check("lost" in said and "coming back" in said, f"the page says the picture was lost and is coming back ({said!r})")
    # The show's time goes on while nothing is drawn: a second of steps, and
    # the frame count stands.
    wait_until("60 steps while the context is lost", PAGE_SECONDS, lambda: steps(browser, session) >= stepped + 60)
    check(frames(browser, session) == drawn,
          f"while lost, {steps(browser, session) - stepped} steps ran and "
          f"{frames(browser, session) - drawn} frames were counted")
    # Where the browser does not give the context back, the line stops promising.
    said = wait_until("a line that the picture has not come back", PAGE_SECONDS,
                      lambda: (lambda text: "not come back" in text and text)(shown_message(browser, session)))
    check("reload" in said.lower(), f"lost for long, the page says reloading starts it again ({said!r})")

    stepped = steps(browser, session)
    browser.evaluate(session, "window.testLoseContext.restoreContext()")
    wait_until("the context restored", PAGE_SECONDS, lambda: not browser.evaluate(
        session, "document.getElementById('show').getContext('webgl').isContextLost()"))
    wait_until("the line gone once the context is back", PAGE_SECONDS, lambda: shown_message(browser, session) == "")
    wait_frames(browser, session, drawn + 3, "frames once the context is back")
    check(True, "the context back, the page draws and counts frames again")
    # The same show going on: the world not built again, the steps counting on.
    later, rebuilt = steps(browser, session), browser.evaluate(session, "window.quillora.buildMs")
    check(later > stepped and rebuilt == built, f"its steps go on ({stepped} → {later}) and the world was built once")
    # Shaders, buffers and the points' colours made again: a picture, moving.
    w, h, _ = browser.canvas_rgb(session)
    try:
        wait_until("1 % of the canvas lit", PAGE_SECONDS,
                   lambda: lit_pixels(browser.canvas_rgb(session)[2]) >= w * h // 100)
        check(True, "the canvas is lit again: at least 1 % of its pixels")
    except TimeoutError:
        check(False, f"the canvas is lit again: only {lit_pixels(browser.canvas_rgb(session)[2])} of {w * h} pixels")
    _, _, first = browser.canvas_rgb(session)
    wait_frames(browser, session, frames(browser, session) + 5, "five more frames")
    moved = differing_pixels(first, browser.canvas_rgb(session)[2])
    check(moved >= w * h // 200, f"the picture moves again: {moved} pixels changed over five frames")
    # Every GL call after the loss went to objects of the context given back
    # (WebGL warns of any other in the browser's log).
    said = [text for text in browser.browser_log(session) if "WebGL" in text]
    check(not said, f"WebGL warned of nothing: {said[:3]}")


def about_shown(browser, session):
    return browser.evaluate(session, "document.getElementById('about').offsetHeight > 0")


def normalised(text):
    return " ".join(text.split())


def case_explains(browser, server, args):
    # Double-clicked in the zip: opened as a file, the page says how to serve
    # it, in the lines of the README beside it.
    try:
        with open(os.path.join(args.page, "README.txt"), encoding="utf-8") as f:
            readme = [normalised(line) for line in f]
    except OSError as error:
        readme = []
        check(False, f"the page's folder holds README.txt: {error}")
    serve = next((i for i, line in enumerate(readme) if "python3 -m http.server" in line), len(readme))
    how = readme[serve:serve + 2]
    check(len(how) == 2 and "open http://localhost:8000/" in how[1],
          f"the README says how to serve the page, then what to open: {how}")
    session = browser.open_page("file://" + os.path.abspath(os.path.join(args.page, "index.html")), 320, 180)
    said = wait_until("a message opened as a file", PAGE_SECONDS, lambda: shown_message(browser, session))
    lines = [normalised(line) for line in said.split("\n")]
    check(all(line in lines for line in how), f"opened as a file, the page says the README's lines: {said!r}")
    check(not about_shown(browser, session), "opened as a file, the page offers no seed or full screen")

    # Served, it says it is loading while its program is on its way, and
    # says no more once the show is drawn.
    server.hold("quillora.wasm")
    session = browser.open_page(server.url("index.html?seed=11"), 320, 180)
    wait_until("quillora.wasm asked for", PAGE_SECONDS, lambda: "quillora.wasm" in server.asked)
    said = shown_message(browser, session)
    check(said == "Loading…", f"while quillora.wasm is on its way the page says {said!r}")
    server.release("quillora.wasm")
    wait_frames(browser, session, 1, "the first frame once loaded")
    wait_until("no message once drawn", PAGE_SECONDS, lambda: shown_message(browser, session) == "")
    check(True, "once the first frame is drawn the page says nothing")
    browser.close_page(session)  # its frames would take the CPU from what follows

    # A host without quillora.wasm: a sentence, not "Loading…" for ever.
    # (Another server: the browser keeps the first one's quillora.wasm.)
    bare = Server(args.page)
    bare.missing.add("quillora.wasm")
    try:
        session = browser.open_page(bare.url("index.html?seed=11"), 320, 180)
        said = wait_until("a message when quillora.wasm is missing", PAGE_SECONDS,
                          lambda: (lambda text: text != "Loading…" and text)(shown_message(browser, session)))
        check("did not load" in said, f"without quillora.wasm the page says {said!r}")
    finally:
        bare.close()

    # A browser without WebAssembly at all: a sentence too.
    session = browser.open_page(server.url("index.html?seed=11"), 320, 180, first_script="delete window.WebAssembly;")
    said = wait_until("a message without WebAssembly", PAGE_SECONDS,
                      lambda: (lambda text: text != "Loading…" and text)(shown_message(browser, session)))
    check("did not load" in said and "wasm" in said, f"without WebAssembly the page says {said!r}")

    # JavaScript turned off: a sentence from the page's HTML alone.
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    browser.call("Emulation.setScriptExecutionDisabled", {"value": True}, session)
    browser.call("Page.enable", {}, session)
    browser.call("Page.navigate", {"url": server.url("index.html")}, session)
    said = wait_until("a message without JavaScript", PAGE_SECONDS, lambda: shown_message(browser, session))
    check("JavaScript" in said, f"without JavaScript the page says {said!r}")


# ?seed= as given → the seed run (None: refused, and the page names it).
ADDRESS_CASES = [
    ("0", 0), ("00000000001", 1), ("4294967295", 4294967295), ("0004294967295", 4294967295),
    ("4294967296", None), ("00004294967296", None), ("-1", None), ("+1", None), ("1e3", None), ("0x10", None),
    ("1.0", None), ("", None), ("7 " * 20000, None),
]


def case_address(browser, server, _args):
    # The address is read before the program arrives: with quillora.wasm held
    # back, each address is read and shown and no world is built.
    server.hold("quillora.wasm")
    width = 1280
    session = browser.open_page("about:blank", width, 720)
    for given, seed in ADDRESS_CASES:
        url = server.url("index.html?seed=" + urllib.parse.quote_plus(given))
        browser.call("Page.navigate", {"url": url}, session)
        wait_until(f"the page of ?seed={given[:20]}", PAGE_SECONDS, lambda: browser.evaluate(
            session, f"location.href === {json.dumps(url)} && document.readyState !== 'loading'"))
        link, href, note, about, line = browser.evaluate(session, """(() => {
            const a = document.getElementById("seed");
            return [a.textContent, a.getAttribute("href"), document.getElementById("note").textContent,
                    document.getElementById("about").offsetHeight, a.offsetHeight];
        })()""")
        shown = repr(given) if len(given) <= 20 else f"{len(given)} characters"
        if seed is not None:
            check(link == f"seed {seed}" and href == f"?seed={seed}" and note == "",
                  f"?seed={shown} runs seed {seed} ({link!r}, {href!r}, {note!r})")
        else:
            check(link == "seed" and "is not a whole number 0 to 4294967295" in note and len(note) <= 80
                  and about <= 1.5 * line,
                  f"?seed={shown} is refused in {len(note)} characters on one line "
                  f"({about} px high): {note[:100]!r}")

    # ?renderer= as given → what the program is told (None: refused, named
    # in the note, and the program chooses by itself).
    for given, asked in RENDERER_CASES:
        url = server.url("index.html?seed=1&renderer=" + urllib.parse.quote_plus(given))
        browser.call("Page.navigate", {"url": url}, session)
        wait_until(f"the page of ?renderer={given[:20]}", PAGE_SECONDS, lambda: browser.evaluate(
            session, f"location.href === {json.dumps(url)} && document.readyState !== 'loading'"))
        told, note = browser.evaluate(session, "[Module.rendererAsked, document.getElementById('note').textContent]")
        shown = repr(given) if len(given) <= 20 else f"{len(given)} characters"
        if asked is not None:
            check(told == asked and note == "", f"?renderer={shown} asks for {told!r} ({note!r})")
        else:
            check(told == "" and "is not gl or software" in note and len(note) <= 80,
                  f"?renderer={shown} is refused in {len(note)} characters: {note[:100]!r}")


RENDERER_CASES = [("gl", "gl"), ("software", "software"), ("", ""), ("GL", None), ("cpu", None), ("gl ", None),
                  ("software" * 1000, None)]


def main():
    parser = argparse.ArgumentParser()
    cases = {"live": case_live, "like-still": case_like_still, "scaled": case_scaled, "software": case_software,
             "choice": case_choice, "fps": case_fps, "input": case_input, "hidden": case_hidden, "lost": case_lost,
             "explains": case_explains, "address": case_address}
    parser.add_argument("case", choices=list(cases))
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--stepped")
    parser.add_argument("--still")
    args = parser.parse_args()
    server = Server(args.page)
    browser = Chromium(args.chromium)
    try:
        cases[args.case](browser, server, args)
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
