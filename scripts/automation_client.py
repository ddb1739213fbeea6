"""A client of the program's automation socket, shared by the scripts that drive the program as a
person would (screenshots, benchmarks): one JSON request a line, one answer a line."""
import json, socket, subprocess, sys, time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def walk(node):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def text(t):
    return lambda n: n.get("text") == t


def image(i):
    return lambda n: n.get("image") == i


def klass(c):
    return lambda n: n.get("class") == c


class App:
    def __init__(self, path, proc, timeout=30):
        self.proc = proc
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if proc.poll() is not None or time.time() > deadline:
                    sys.exit("the program did not open its automation socket")
                time.sleep(0.1)
        self.file = self.sock.makefile("rw", encoding="utf-8")

    def ask(self, **req):
        self.file.write(json.dumps(req, ensure_ascii=False) + "\n")
        self.file.flush()
        line = self.file.readline()
        if not line:
            sys.exit("the program closed its automation socket (exit status %s)" % self.proc.poll())
        return json.loads(line)

    def idle(self, timeout=10):
        return self.ask(cmd="idle", timeout=timeout)

    def dump(self, visible=True):
        return self.ask(cmd="dump", visible=visible)

    def screen(self):
        return self.dump()["screen"]

    def find(self, pred, visible=True):
        for node in walk(self.dump(visible)["tree"]):
            if pred(node):
                return node
        return None

    def wait(self, pred, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            node = self.find(pred)
            if node:
                return node
            time.sleep(0.1)
        return None

    def wait_screen(self, name, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.screen() == name:
                return True
            time.sleep(0.1)
        return False

    def tap_at(self, x, y):
        return self.ask(cmd="tap", at=[x, y])["ok"]

    def tap_node(self, node):
        x, y, w, h = node["frame"]
        return self.tap_at(x + w / 2, y + h / 2)

    def tap(self, pred, timeout=15):
        node = self.wait(pred, timeout)
        return bool(node) and self.tap_node(node)

    def tap_selector(self, timeout=15, settle=False, **selector):
        """Taps the view the selector names (text=, identifier=, ...) once it is on screen and
        uncovered; with `settle` the program is let idle before each try."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if settle:
                self.idle()
            if self.ask(cmd="tap", **selector)["ok"]:
                return True
            time.sleep(0.2)
        return False


def stop_all(procs):
    """Ends the processes a script started that are still running: politely, then for good."""
    for p in procs:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
