#!/usr/bin/env python3
"""Resident memory of the whole program as it plays episode after episode, as a person would.

    bench/app/playback_memory.py [--build build] [--plays 20] [--clip long|short]

It starts its own demo operator on free ports (without ads) and the program headless with the
automation socket, then for each play: opens a title's detail from the home page, picks the site,
starts an episode in the player, lets it play to its end, leaves the player and, back on the
detail screen, reads the program's VmRSS from /proc/PID/status. Plays alternate between a film
and a series. `--clip long` (the default) plays the operator's 150-second episodes (site
"长片站", 320 x 180 at 10 fps; the first play of each title starts after the site's 30-second
opening, later ones from the beginning, since the history keeps no position for an episode watched
to its last minute); `--clip short` plays its 6-second 1280 x 720 episodes. A film's player closes
itself at the end; a series' player goes on to the next episode, and is closed as it starts it.

Prints one row a play and a summary: the memory after plays 1, 3, 10 and 20, the highest after
play 3, and whether it stays within `--limit` MiB (20) of play 1 from play 3 on."""
import argparse, json, os, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts"))
from automation_client import App, free_port, stop_all, text, walk  # noqa: E402

# The operator's catalogue: a film and a series that the long-clip site also offers.
TITLES = [("1006", "午夜列车", "film"), ("2006", "江湖夜雨", "series")]
SITES = {"long": ("长片站", 150.0), "short": ("蓝汀视频", 6.0)}
DEFAULT_SITE = "蓝汀视频"  # the first site of every title, which the detail screen shows first


def seconds_of(text):
    """Seconds shown by "mm:ss" or "h:mm:ss"; None for anything else."""
    if not text:
        return None
    parts = text.strip().lstrip("-").split(":")
    if not 2 <= len(parts) <= 3 or not all(p.isdigit() for p in parts):
        return None
    total = 0
    for p in parts:
        total = total * 60 + int(p)
    return total


def proc_status(pid):
    """VmRSS, VmHWM (KiB) and the thread count of a process."""
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile", "Threads"):
                out[key] = int(value.split()[0])
    return out


def heap_kib(pid):
    """The resident part of the main allocator heap (the program break's [heap] mapping); the rest
    of the anonymous memory is the other allocator arenas, thread stacks and libraries' own maps."""
    total, inside = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                inside = line.rstrip().endswith("[heap]")
            elif inside and line.startswith("Rss:"):
                total += int(line.split()[1])
    return total


class Failed(Exception):
    pass


def open_detail(app, name):
    """From the home page to the detail of the title whose tile shows `name`."""
    if not app.wait_screen("MainViewController", 20):
        raise Failed("not on the home page but on " + app.screen())
    app.idle()
    # The tile may lie further down the page, or above where the last visit left it: the page is
    # dragged and held still before it is let go, so that it does not coast.
    sweep = [-1] * 6 + [1] * 12
    for attempt in range(len(sweep) + 1):
        tile = None
        for n in walk(app.dump()["tree"]):
            if n.get("class") == "VideoCellSubItem" and any(c.get("text") == name for c in walk(n)):
                tile = n
                break
        if tile:
            x, y, w, h = tile["frame"]
            top, bottom = max(y, 140), min(y + h, 560)
            if bottom - top >= 60 and app.tap_at(x + w / 2, (top + bottom) / 2):
                break
            shift = (y + h / 2) - 350
        elif attempt < len(sweep):
            shift = sweep[attempt] * -200
        else:
            raise Failed("no tile of " + name)
        shift = max(-220, min(220, shift))
        app.ask(cmd="drag", **{"from": [160, 350], "to": [160, 350 - shift], "duration": 0.4, "hold": 0.3})
        app.idle()
    if not app.wait_screen("DetailViewController", 20) or not app.wait(text("播放"), 30):
        raise Failed("the detail of %s did not come up" % name)
    app.idle()


def choose_site(app, site):
    if site == DEFAULT_SITE or app.find(text(site)):
        return
    if not app.tap_selector(text=DEFAULT_SITE) or not app.wait(text("请选视频来源")):
        raise Failed("no site menu")
    if not app.tap_selector(text=site) or not app.wait(lambda n: n.get("text") == site, 10):
        raise Failed("could not pick the site " + site)
    deadline = time.time() + 10
    while app.find(text("请选视频来源")) and time.time() < deadline:
        time.sleep(0.1)
    app.idle()


def start_episode(app, kind, number):
    """Starts the film, or episode `number` (1-8, the first two rows) of the series."""
    if kind == "film":
        ok = app.tap_selector(text="播放")
    else:
        cells = [n for n in walk(app.dump()["tree"]) if n.get("identifier") == "DetailCellIdentifier"]
        if len(cells) < number:
            raise Failed("the series shows %d episodes" % len(cells))
        x, y, w, h = cells[number - 1]["frame"]
        ok = app.tap_at(x + w / 2, y + h / 2)
    if not ok or not app.wait_screen("PlayerViewController", 20):
        raise Failed("the player did not come up")


def play_to_end(app, length, poll=0.5):
    """Waits while the player plays its episode. It ends when the player closes itself (the last
    episode of its list ended) or when the time it shows goes back (the next episode of a series
    started). Returns the furthest time seen and whether the player is still up."""
    furthest = -1
    deadline = time.time() + length + 180
    while time.time() < deadline:
        tree = app.dump(visible=False)
        if tree["screen"] != "PlayerViewController":
            return furthest, False
        node = next((n for n in walk(tree["tree"]) if n.get("identifier") == "lb_current"), None)
        shown = seconds_of(node.get("text")) if node else None
        if shown is not None:
            if furthest >= length * 0.5 and shown < furthest - min(5, length / 2):
                return furthest, True
            furthest = max(furthest, shown)
        time.sleep(poll)
    raise Failed("the episode did not end in %d s (furthest %d s)" % (length + 180, furthest))


def leave_player(app):
    for _ in range(6):
        if app.screen() != "PlayerViewController":
            return
        if app.ask(cmd="tap", identifier="btn_close")["ok"]:
            if app.wait_screen("DetailViewController", 10):
                return
        else:
            app.tap_at(568 / 2, 110)  # the landscape player: brings the bars back
            time.sleep(0.5)
    raise Failed("could not leave the player")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--plays", type=int, default=20)
    ap.add_argument("--clip", choices=sorted(SITES), default="long",
                    help="the 150-second episodes (long) or the 6-second ones (short)")
    ap.add_argument("--titles", choices=["both", "film", "series"], default="both",
                    help="alternate the film and the series, or play one of them")
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds on the detail screen before the memory is read")
    ap.add_argument("--limit", type=float, default=20.0, help="MiB above play 1 allowed from play 3 on")
    ap.add_argument("--no-play", action="store_true",
                    help="open each detail and pick the site but start no episode: what the screens alone keep")
    ap.add_argument("--json", help="also write the figures to this file")
    args = ap.parse_args()

    site, length = SITES[args.clip]
    titles = TITLES if args.titles == "both" else [t for t in TITLES if t[2] == args.titles]
    work = tempfile.mkdtemp(prefix="tavex-playmem-")
    config, backend = free_port(), free_port()
    operator_bin = os.path.join(args.build, "tools/demo-operator/demo-operator")
    # The sample media first: the operator answers 503 for media it is still making.
    t0 = time.time()
    subprocess.run([operator_bin, "--data-dir", os.path.join(work, "op"), "--make-media"], check=True,
                   stdout=subprocess.DEVNULL)
    print("media made in %.1f s" % (time.time() - t0), flush=True)
    operator = subprocess.Popen(
        [operator_bin, "--data-dir", os.path.join(work, "op"), "--config-port", str(config),
         "--backend-port", str(backend), "--scenario", "no-ads"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs = [operator]
    rows = []
    started = time.time()
    try:
        time.sleep(0.5)
        sock = os.path.join(work, "app.sock")
        log = open(os.path.join(work, "app.log"), "w")
        proc = subprocess.Popen(
            [os.path.join(args.build, "src/app/tavex"), "--data-dir", os.path.join(work, "app"),
             "--config-host", "127.0.0.1:%d" % config, "--backend-host", "127.0.0.1:%d" % backend,
             "--resolver-host", "127.0.0.1:%d" % backend, "--headless", "--automation", sock],
            stdout=log, stderr=subprocess.STDOUT)
        procs.append(proc)
        app = App(sock, proc, timeout=60)
        app.idle(30)
        if not app.wait(lambda n: n.get("class") == "VideoCellSubItem", 30):
            raise Failed("the home page did not fill")
        app.idle()
        home = proc_status(proc.pid)
        print("program pid %d, %s clips, log %s" % (proc.pid, args.clip, log.name))
        print("home page before any play: %.1f MiB, %d threads" % (home["VmRSS"] / 1024, home["Threads"]))
        print("%4s  %-6s %3s  %8s  %8s  %8s  %8s  %8s  %7s  %6s" % (
            "play", "title", "ep", "played s", "RSS MiB", "vs 1st", "anon MiB", "heap MiB", "threads", "took s"),
            flush=True)
        for i in range(args.plays):
            tid, name, kind = titles[i % len(titles)]
            number = 1 + (i // len(titles)) % 8
            t_play = time.time()
            open_detail(app, name)
            choose_site(app, site)
            furthest = 0
            if not args.no_play:
                start_episode(app, kind, number)
                furthest, still_up = play_to_end(app, length)
                if still_up:
                    leave_player(app)
            if not app.wait_screen("DetailViewController", 20):
                raise Failed("the player did not go back to the detail but to " + app.screen())
            app.idle()
            time.sleep(args.settle)
            st = proc_status(proc.pid)
            heap = heap_kib(proc.pid) / 1024
            rss = st["VmRSS"] / 1024
            first = rows[0]["rss"] if rows else rss
            row = {"play": i + 1, "title": tid, "episode": number if kind == "series" else 1,
                   "played": furthest, "rss": rss, "anon": st.get("RssAnon", 0) / 1024, "heap": heap,
                   "threads": st["Threads"], "hwm": st["VmHWM"] / 1024, "seconds": time.time() - t_play}
            rows.append(row)
            print("%4d  %-6s %3d  %8d  %8.1f  %+8.1f  %8.1f  %8.1f  %7d  %6.0f" % (
                row["play"], tid, row["episode"], furthest, rss, rss - first, row["anon"], heap, row["threads"],
                row["seconds"]), flush=True)
            app.ask(cmd="back")
            if not app.wait_screen("MainViewController", 20):
                raise Failed("the detail did not go back to the home page")
        app.ask(cmd="quit")
        proc.wait(10)
    except Failed as e:
        print("stopped: %s (screen log: %s)" % (e, os.path.join(work, "app.log")), file=sys.stderr)
    finally:
        stop_all(procs)

    if not rows:
        sys.exit("no play finished; the program's output is in " + os.path.join(work, "app.log"))
    first = rows[0]["rss"]

    def after(n):
        return "%.1f" % rows[n - 1]["rss"] if len(rows) >= n else "-"

    later = [r["rss"] for r in rows[2:]]
    highest = max(later) if later else None
    level = highest is not None and highest - first <= args.limit and len(rows) >= min(args.plays, 20)
    print("after play 1 / 3 / 10 / 20: %s / %s / %s / %s MiB; highest from play 3 on: %s (%s); "
          "peak (VmHWM) %.1f MiB; %d plays in %.1f min" % (
              after(1), after(3), after(10), after(20),
              "%.1f MiB" % highest if highest is not None else "-",
              "%+.1f" % (highest - first) if highest is not None else "-",
              rows[-1]["hwm"], len(rows), (time.time() - started) / 60))
    print("within %.0f MiB of play 1 from play 3 on: %s" % (args.limit, "yes" if level else "no"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"clip": args.clip, "home": home["VmRSS"] / 1024, "plays": rows, "level": level}, f,
                      indent=1)
    if len(rows) < args.plays:
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
