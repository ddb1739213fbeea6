#!/usr/bin/env python3
"""Walks through the program's screens as a person would, on the demo operator, and writes one
screenshot of each into a folder (docs/screens by default).

    scripts/screenshots.py [--build build] [--out docs/screens]

It starts its own demo operator on free ports and the program headless with the automation socket,
so it runs beside a demo or a test run."""
import argparse, os, subprocess, sys, tempfile, time

from automation_client import App, free_port, image, klass, stop_all, text, walk



def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--out", default=os.path.join(root, "docs", "screens"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tavex-shots-")
    config, backend = free_port(), free_port()
    # The sample media first: the operator answers 503 for media it is still making.
    subprocess.run([os.path.join(args.build, "tools/demo-operator/demo-operator"), "--data-dir",
                    os.path.join(work, "op"), "--make-media"], check=True, stdout=subprocess.DEVNULL)
    operator = subprocess.Popen(
        [os.path.join(args.build, "tools/demo-operator/demo-operator"), "--data-dir", os.path.join(work, "op"),
         "--config-port", str(config), "--backend-port", str(backend)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs = [operator]
    shots = []

    def launch(name, *extra):
        sock = os.path.join(work, name + ".sock")
        proc = subprocess.Popen(
            [os.path.join(args.build, "src/app/tavex"), "--data-dir", os.path.join(work, "app-" + name),
             "--config-host", "127.0.0.1:%d" % config, "--backend-host", "127.0.0.1:%d" % backend,
             "--resolver-host", "127.0.0.1:%d" % backend, "--headless", "--automation", sock, *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(proc)
        return App(sock, proc), proc

    def shot(app, name, settle=True):
        if settle:
            app.idle()
        path = os.path.join(args.out, name + ".png")
        if app.ask(cmd="snapshot", path=path)["ok"]:
            shots.append(name)
            print("wrote", path)
        else:
            print("could not take", name, file=sys.stderr)

    try:
        time.sleep(0.5)
        app, proc = launch("walk")
        app.idle(30)
        app.wait(klass("VideoCellSubItem"), 30)
        shot(app, "01-home")

        tabs = app.find(klass("SegmentedControl"))
        if tabs:
            x, y, w, h = tabs["frame"]
            app.ask(cmd="tap", at=[x + w / 12, y + h / 2])
            app.ask(cmd="tap", at=[x + w * 0.3, y + h / 2])
            app.wait(klass("VideoCellSubItem"))
            shot(app, "02-channel")
            app.ask(cmd="tap", at=[x + w / 12, y + h / 2])

        if app.tap(image("icon_search")) and app.wait_screen("SearchViewController"):
            shot(app, "03-search")
            app.ask(cmd="type", text="雾")
            app.idle()
            shot(app, "04-search-suggestions")
            app.ask(cmd="key", key="return")
            app.idle()
            shot(app, "05-search-results")
            app.ask(cmd="back")
            app.idle()
            app.ask(cmd="back")
            app.wait_screen("MainViewController")

        cells = [n for n in walk(app.dump()["tree"]) if n.get("class") == "VideoCellSubItem"]
        if cells and app.tap_node(cells[0]) and app.wait_screen("DetailViewController"):
            app.wait(text("播放"))
            shot(app, "06-detail")
            if app.tap_selector(text="下载", settle=True) and app.wait_screen("VideoDownloadViewController"):
                app.idle()
                shot(app, "07-download-picker")
                app.ask(cmd="back")
                if not app.wait_screen("DetailViewController"):
                    print("back from the picker went to", app.screen(), file=sys.stderr)
            if app.tap_selector(text="播放", settle=True) and app.wait_screen("PlayerViewController"):
                time.sleep(2)  # a playing screen is never idle
                shot(app, "08-player", settle=False)
                app.ask(cmd="back")
                app.wait_screen("DetailViewController", 20)
            app.ask(cmd="back")
            app.wait_screen("MainViewController")

        if app.tap(image("icon_download")):
            app.idle()
            shot(app, "09-local-library")
            app.ask(cmd="back")
            app.wait_screen("MainViewController")

        if app.tap(image("icon_more")) and app.wait(text("我的收藏")):
            shot(app, "10-settings")
            for label, name in (("同时下载", "11-parallel-downloads"), ("观看记录", "12-history"),
                                ("我的收藏", "13-favourites")):
                if app.tap_selector(text=label, settle=True):
                    app.idle()
                    shot(app, name)
                    app.ask(cmd="back")
                    app.wait(text("我的收藏"))
        app.ask(cmd="quit")
        proc.wait(10)

        # The launch splashes the configuration can name.
        for scenario, name in (("adv-28", "14-splash-alert"), ("adv-69", "15-splash-picture")):
            subprocess.run(["curl", "-s", "-o", "/dev/null",
                            "http://127.0.0.1:%d/__control?scenario=%s" % (config, scenario)])
            app, proc = launch(scenario)
            time.sleep(2.5)
            shot(app, name)
            app.ask(cmd="quit")
            proc.wait(10)
    finally:
        stop_all(procs)
    print("%d screenshots in %s" % (len(shots), args.out))


if __name__ == "__main__":
    main()
