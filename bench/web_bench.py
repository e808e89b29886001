#!/usr/bin/env python3
"""The web page in headless Chromium (WebGL on SwiftShader) against quillora
(under Xvfb, whose GL is llvmpipe), at the same size on the same CPUs, side
by side: frames per second, main-thread milliseconds per frame, CPU of every
process and thread per frame, and start-up to the first frame. The page is
measured with each of its ways of drawing: its software renderer (chosen by
itself on SwiftShader) putting its pictures on a 2D canvas, the same through
WebGL (?present=webgl), the same without WebAssembly SIMD (the browser made
to say it has none), and WebGL drawing (?renderer=gl). Prints the figures;
checks nothing.

usage: bench/web_bench.py RELEASE_BUILD WEB_BUILD [--size WxH] [--seconds S] [--runs N]
  RELEASE_BUILD  a Release build with the benchmarks (bin/quillora and the
                 swap probe, bench/libquillora_swap_probe.so)
  WEB_BUILD      the web build (its page/ folder), e.g. build/web
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(top, "tests", "web"))
from browser import Chromium, Server, wait_until  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def session_cpu_seconds(session_id):
    """User and system CPU of every process in a session (Chromium and its
    GPU, renderer and utility processes), in seconds."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session_id:  # field 6, the session, counting from the state
            total += int(fields[11]) + int(fields[12])
    return total / TICKS


# The page's ways of drawing: name → (address, script run before the page's own).
PAGE_WAYS = {
    "software, 2D canvas": ("", None),
    "software, through WebGL": ("&present=webgl", None),
    "software, no SIMD": ("", "WebAssembly.validate = function () { return false; };"),
    "WebGL": ("&renderer=gl", None),
}


def page_run(chromium, folder, width, height, seconds, way):
    server = Server(folder)
    browser = Chromium(chromium)
    query, first = PAGE_WAYS[way]
    try:
        session = browser.open_page(server.url("index.html?seed=20240601" + query), width, height, first_script=first)
        browser.call("Performance.enable", {}, session)
        wait_until("the first frame", 300, lambda: browser.evaluate(session, "window.quillora && window.quillora.frames > 0"))
        startup = browser.evaluate(session, "[window.quillora.firstFrameMs, window.quillora.buildMs]")
        time.sleep(1.0)  # past the first frames' shader compiles and uploads

        def sample():
            q = browser.evaluate(session, "[window.quillora.frames, window.quillora.mainMs, performance.now()]")
            metrics = {m["name"]: m["value"] for m in browser.call("Performance.getMetrics", {}, session)["metrics"]}
            return q, metrics.get("TaskDuration", 0.0), session_cpu_seconds(browser.process.pid)

        (f0, main0, t0), task0, cpu0 = sample()
        time.sleep(seconds)
        (f1, main1, t1), task1, cpu1 = sample()
        frames = f1 - f0
        return {"fps": frames / ((t1 - t0) / 1000.0), "main_ms": (main1 - main0) / frames,
                "task_ms": (task1 - task0) * 1000.0 / frames, "cpu_ms": (cpu1 - cpu0) * 1000.0 / frames,
                "first_frame_s": startup[0] / 1000.0, "build_s": startup[1] / 1000.0}
    finally:
        browser.close()
        server.close()


def quillora_run(release, width, height, seconds):
    """quillora full screen on its own Xvfb of width × height, with the swap
    probe measuring a steady run of `seconds` after its first second."""
    out = tempfile.mktemp(prefix="quillora-web-bench-")
    env = dict(os.environ, LD_PRELOAD=os.path.join(release, "bench", "libquillora_swap_probe.so"),
               QUILLORA_PROBE_OUT=out, QUILLORA_PROBE_SECONDS=str(seconds))
    subprocess.run([os.path.join(top, "tests", "support", "with-xvfb"), f"{width}x{height}",
                    os.path.join(release, "bin", "quillora")], env=env, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        fields = f.read().split()
    os.remove(out)
    swaps, wall, cpu, thread = int(fields[0]), float(fields[1]), float(fields[2]), float(fields[5])
    return {"fps": swaps / wall, "main_ms": thread * 1000.0 / swaps, "cpu_ms": cpu * 1000.0 / swaps}


def quillora_startup(release, width, height):
    """Exec to the first frame on screen, as BM_ProcessStartUp measures it."""
    out = tempfile.mktemp(prefix="quillora-web-bench-")
    env = dict(os.environ, LD_PRELOAD=os.path.join(release, "bench", "libquillora_swap_probe.so"),
               QUILLORA_PROBE_OUT=out, QUILLORA_PROBE_FRAMES="1")
    # Python's monotonic clock is the probe's CLOCK_MONOTONIC: the shell
    # inside the X session prints it just before it execs quillora.
    script = ('python3 -c "import time; print(time.monotonic_ns())" >"$1.start"; exec "$2"')
    subprocess.run([os.path.join(top, "tests", "support", "with-xvfb"), f"{width}x{height}", "sh", "-c", script, "sh",
                    out, os.path.join(release, "bin", "quillora")], env=env, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        at = int(f.read().split()[0])
    with open(out + ".start") as f:
        started = int(f.read())
    os.remove(out)
    os.remove(out + ".start")
    return (at - started) / 1e9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("release")
    parser.add_argument("web")
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--chromium", default="chromium")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    print(f"cores: {os.cpu_count()}; load average: {open('/proc/loadavg').read().split()[:3]}")
    page = {way: [] for way in PAGE_WAYS}
    native, native_startup = [], []
    for run in range(args.runs):  # alternating, so that all see the same load
        for way in PAGE_WAYS:
            page[way].append(page_run(args.chromium, os.path.join(args.web, "page"), width, height, args.seconds, way))
            print(f"run {run + 1}: page, {way}: {page[way][-1]}", flush=True)
        native.append(quillora_run(args.release, width, height, args.seconds))
        native_startup.append(quillora_startup(args.release, width, height))
        print(f"run {run + 1}: quillora {native[-1]}, start-up {native_startup[-1]:.3f} s", flush=True)
    median = lambda runs, key: statistics.median(r[key] for r in runs)  # noqa: E731
    print(f"load average: {open('/proc/loadavg').read().split()[:3]}")
    print(f"\n{args.size}, medians of {args.runs} runs of {args.seconds:g} s; the page in Chromium on SwiftShader")
    print("| figure | " + " | ".join(f"page, {way}" for way in PAGE_WAYS) + " | quillora |")
    print("| --- " * (len(PAGE_WAYS) + 2) + "|")

    def row(name, key, form, theirs=None):
        cells = [form.format(median(page[way], key)) for way in PAGE_WAYS]
        print(f"| {name} | " + " | ".join(cells) + f" | {form.format(theirs) if theirs is not None else '—'} |")
    row("frames per second", "fps", "{:.1f}", median(native, "fps"))
    row("main thread per frame (the idle call; quillora: its whole main thread)", "main_ms", "{:.1f} ms",
        median(native, "main_ms"))
    row("renderer main thread per frame (Chromium's TaskDuration)", "task_ms", "{:.1f} ms")
    row("CPU of every process and thread per frame", "cpu_ms", "{:.1f} ms", median(native, "cpu_ms"))
    row("start-up to the first frame (page: navigation; quillora: exec)", "first_frame_s", "{:.3f} s",
        statistics.median(native_startup))
    row("world build, one thread in the page", "build_s", "{:.3f} s")


if __name__ == "__main__":
    main()
