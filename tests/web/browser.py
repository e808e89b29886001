"""Headless Chromium driven over its DevTools pipe, a local HTTP server for
the page, the canvas's pixels and PNG files as RGB bytes: what the page's
tests (page_test.py) and benchmark (bench/web_bench.py) share. Standard
library only."""

import ctypes
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse
import zlib

_PR_SET_PDEATHSIG = 1  # prctl(2): a signal for the child when its parent dies


def wait_until(what, seconds, condition, interval=0.1):
    """condition()'s first true value within the deadline, else an error
    naming what was waited for."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"not within {seconds} s: {what}")
        time.sleep(interval)


class Server:
    """python3 -m http.server's handler on 127.0.0.1 and a free port, in a
    thread of this process, serving one folder. A test may hold a file back
    (its answer waits until released: the page as it is while that file is
    on its way) or answer 404 for it (a file missing from the host)."""

    def __init__(self, folder):
        self.held = {}        # path → threading.Event set when its answer may go
        self.missing = set()  # paths answered 404
        self.asked = set()    # paths asked for so far
        handler = functools.partial(_Handler, self, directory=folder)
        self.httpd = _QuietServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def hold(self, path):
        self.held[path] = threading.Event()

    def release(self, path):
        self.held.pop(path).set()

    def close(self):
        for path in list(self.held):
            self.release(path)
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a held answer whose page went away meanwhile finds its connection closed


class _Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, state, *args, **kwargs):
        self.state = state  # before the base class, which answers the request in its __init__
        super().__init__(*args, **kwargs)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path.lstrip("/")
        self.state.asked.add(path)
        held = self.state.held.get(path)
        if held is not None:
            held.wait(600)
        if path in self.state.missing:
            self.send_error(404)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class Chromium:
    """One headless Chromium (WebGL on SwiftShader) with a fresh profile,
    spoken to over --remote-debugging-pipe: NUL-terminated JSON messages,
    commands on its descriptor 3, answers and events on its descriptor 4."""

    def __init__(self, binary, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="quillora-chromium-")
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        args = [binary, "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run", "--disable-quic", "--no-default-browser-check", "--mute-audio",
                *extra_args]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        args.append("about:blank")

        def onto_three_and_four():  # in the child, before every other descriptor is closed
            high = [os.dup(fd) for fd in (to_chrome_r, from_chrome_w)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)
            # Killed with the test (a ctest timeout): Chromium is in a session
            # of its own, which the test's killer does not reach.
            ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)

        self.log = open(os.path.join(self.profile, "stderr.txt"), "w")
        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=onto_three_and_four,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.next_id = 0
        self.answers = {}
        self.events = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            with self.lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append(message)
                self.lock.notify_all()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def call(self, method, params=None, session=None, seconds=120):
        """The result of one DevTools command, or an error with its message."""
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + seconds
        with self.lock:
            while ident not in self.answers:
                left = deadline - time.monotonic()
                if left <= 0 or getattr(self, "closed", False):
                    raise TimeoutError(f"no answer to {method} within {seconds} s")
                self.lock.wait(left)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    def open_page(self, url, width, height, scale=1, first_script=None):
        """A new tab of width × height CSS pixels at device scale (devicePixelRatio)
        scale showing url; returns its session. first_script, where given,
        runs in the page before any of its own (a browser made to differ)."""
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False}, session)
        self.call("Page.enable", {}, session)
        if first_script is not None:
            self.call("Page.addScriptToEvaluateOnNewDocument", {"source": first_script}, session)
        self.call("Page.navigate", {"url": url}, session)
        return session

    def close_page(self, session):
        """Closes the tab of a session that open_page gave."""
        target = self.call("Target.getTargetInfo", {}, session)["targetInfo"]["targetId"]
        self.call("Target.closeTarget", {"targetId": target})

    def browser_log(self, session):
        """The texts of the browser's own log entries for the page so far
        (WebGL's warnings among them), once Log.enable was called on it."""
        with self.lock:
            return [event["params"]["entry"]["text"] for event in self.events
                    if event.get("method") == "Log.entryAdded" and event.get("sessionId") == session]

    def evaluate(self, session, expression, promise=False):
        """The value of a JavaScript expression in the page."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": promise}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}...: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def canvas_rgb(self, session):
        """(width, height, RGB bytes top row first) of the page's canvas, as
        the page holds it (the drawing buffer is preserved)."""
        value = self.evaluate(session, """(() => {
            const c = document.getElementById("show");
            const t = document.createElement("canvas");
            t.width = c.width; t.height = c.height;
            const x = t.getContext("2d");
            x.drawImage(c, 0, 0);
            const d = x.getImageData(0, 0, c.width, c.height).data;
            let s = "";
            for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return [c.width, c.height, btoa(s)];
        })()""")
        import base64
        return value[0], value[1], base64.b64decode(value[2])

    def close(self):
        try:
            self.call("Browser.close", seconds=10)
        except (TimeoutError, RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        for fd in (self.to_chrome, self.from_chrome):
            try:
                os.close(fd)
            except OSError:
                pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def read_png(path):
    """(width, height, RGB bytes top row first) of an 8-bit RGB or RGBA PNG
    without interlacing, as quillora-still writes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels
