#!/usr/bin/python3
"""A seller's journey on the gtk backend driven through the accessibility bus
alone (AT-SPI, as Orca and GUI test tools see the program): every control is
found by its role and name, the keyboard moves and presses, the seller signs
in (after the start-up window, as the stand-in gives its settings late; then a
late marketplace: 登录 reads "登录中..." and is disabled meanwhile), reads the
role on the hero-info window's page (a late role service: the window's reading
text is a label), fills in the listing, adds one screenshot through the file
dialog and pastes a second one that a screenshot tool holds on the clipboard,
and publishes; the stand-in then holds
the listing with both pictures. Each window's operable controls are listed,
and one without a name, or one of ours that takes no focus, fails the test.

    atspi_journey.py BUILD_DIR PICKED_PICTURE PASTED_PICTURE.png

Run under a display (xvfb-run) inside its own session bus (dbus-run-session);
it starts the accessibility bus itself. Skips (77) without python3-pyatspi or
Gtk 3's introspection data (gir1.2-gtk-3.0), which the clipboard's owner uses.
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
CLIPBOARD_OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_owner.py")

# Roles a seller operates.
OPERABLE = {"push button", "radio button", "check box", "toggle button", "text", "password text", "entry",
            "combo box", "spin button", "image"}


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # a node that went while it was read
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


class Bus:
    def __init__(self, pyatspi, pid):
        self.a = pyatspi
        self.pid = pid
        self.focus_events = []
        from gi.repository import GLib
        self.context = GLib.MainContext.default()  # where the bus's events arrive
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        try:
            if event.detail1:
                self.focus_events.append((event.source.getRoleName(), event.source.name))
        except Exception:  # a node that went before it was read
            pass

    def take_events(self):
        while self.context.pending():
            self.context.iteration(False)

    def forget_focus_events(self):
        self.take_events()
        self.focus_events.clear()

    def announced(self, role, name, timeout=5):
        """Whether the focus reached (role, name) as a screen reader hears it:
        by the state-changed event, not by asking."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.take_events()
            if (role, name) in self.focus_events:
                return True
            time.sleep(0.1)
        return False

    def app(self):
        for app in self.a.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def showing(self, node):
        # Visible, scrolled into view or not (SHOWING is only what is in view).
        # The page's nodes come from the web engine's own process, whose
        # frames between the view and the document carry no such state, nor
        # does the joint between the two processes.
        states = node.getState()
        return (states.contains(self.a.STATE_VISIBLE) or not states.getStates() or
                node.get_process_id() != self.pid)

    def windows(self):
        app = self.app()
        return [w for w in app if w is not None and self.showing(w)] if app else []

    def walk(self, node, into_page=True):
        """The showing nodes under node, depth first in the order of the tree."""
        for child in node:
            if child is None or not self.showing(child):
                continue
            yield child
            role = child.getRoleName()
            if role == "combo box" or (role == "document web" and not into_page):
                continue
            yield from self.walk(child, into_page)

    def find(self, root, role, name=None):
        for node in self.walk(root):
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        return None

    def window_with(self, role, name):
        for window in self.windows():
            if self.find(window, role, name):
                return window
        return None

    def focused(self, root):
        for node in self.walk(root):
            if node.getState().contains(self.a.STATE_FOCUSED):
                return node
        return None

    def operable(self, window):
        """The window's operable controls outside the page a browser shows."""
        found = []
        for node in self.walk(window, into_page=False):
            role = node.getRoleName()
            if node.get_process_id() != self.pid:
                continue  # the page's, listed by the site
            try:
                actions = node.queryAction().nActions
            except NotImplementedError:
                actions = 0
            if role in OPERABLE or (actions and role not in ("label", "filler", "panel", "frame")):
                found.append(node)
        return found

    def press(self, node):
        node.queryAction().doAction(0)

    def type(self, node, text):
        node.queryEditableText().setTextContents(text)

    def text_of(self, node):
        t = node.queryText()
        return t.getText(0, t.characterCount)

    def typing(self, text):
        self.a.Registry.generateKeyboardEvent(0, text, self.a.KEY_STRING)
        time.sleep(0.3)

    def key(self, keysym, modifiers=0):
        """Presses a key, with the modifiers of the mask held."""
        if modifiers:
            self.a.Registry.generateKeyboardEvent(modifiers, None, self.a.KEY_LOCKMODIFIERS)
        self.a.Registry.generateKeyboardEvent(keysym, None, self.a.KEY_SYM)
        if modifiers:
            self.a.Registry.generateKeyboardEvent(modifiers, None, self.a.KEY_UNLOCKMODIFIERS)
        time.sleep(0.3)


TAB, RIGHT, LEFT, DOWN, RETURN = 0xFF09, 0xFF53, 0xFF51, 0xFF54, 0xFF0D
SHIFT, CONTROL = 1, 4


def check_window(bus, window, title, failures, listing):
    """Every operable control has a name; every one but images takes focus."""
    listing.append(f"-- {title}")
    for node in bus.operable(window):
        role, name = node.getRoleName(), node.name
        focusable = node.getState().contains(bus.a.STATE_FOCUSABLE)
        listing.append(f"{role:14} {name!r}{'' if focusable else ' (no focus)'}")
        if not name:
            failures.append(f"{title}: a {role} without a name")
        if role != "image" and not focusable:
            failures.append(f"{title}: {role} {name!r} takes no focus")


def tab_order(bus, window, count, shift=False):
    names = []
    for _ in range(count):
        bus.key(TAB, SHIFT if shift else 0)
        node = wait_for("the focus", lambda: bus.focused(window), 5)
        names.append(node.name)
    return names


def slot_shown(bus, number):
    """The publish window once picture slot number shows its picture."""
    publish = bus.window_with("push button", "确认发布")
    return publish if publish and bus.find(publish, "image", f"截图{number}") else None


def paste_from_screenshot_tool(bus, picture, failures):
    """A screenshot tool, another program, owns the clipboard with the picture
    as PNG; Ctrl+V on the focused upload button, where it is no text paste,
    uploads it into the next slot."""
    tool = subprocess.Popen([sys.executable, CLIPBOARD_OWNER, picture], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, env=dict(os.environ, NO_AT_BRIDGE="1"))
    served = ""
    try:
        if not select.select([tool.stdout], [], [], 10)[0] or tool.stdout.readline().strip() != "ready":
            raise Failure("the screenshot tool did not take the clipboard")
        publish = bus.window_with("push button", "确认发布")
        upload = bus.find(publish, "push button", "上传")
        upload.queryComponent().grabFocus()
        wait_for("上传 focused", lambda: upload.getState().contains(bus.a.STATE_FOCUSED), 5)
        bus.key(ord("v"), CONTROL)
        publish = wait_for("截图2 from the clipboard", lambda: slot_shown(bus, 2), 30)
    finally:
        try:  # closing its input ends the tool: the paste was read or failed
            served = tool.communicate(timeout=10)[0]
        except subprocess.TimeoutExpired:
            tool.kill()
            tool.wait()
    if "served" not in served:
        failures.append("the screenshot tool was never asked for its picture")
    if not bus.find(publish, "push button", "删除截图2"):
        failures.append("the pasted picture's slot has no 删除截图2")
    if bus.find(publish, "image", "截图3"):
        failures.append("one paste filled two slots")
    upload = bus.find(publish, "push button", "上传")
    if upload is None or not upload.getState().contains(bus.a.STATE_SENSITIVE):
        failures.append("the upload button is not back to 上传 after the paste")


def startup(bus, failures, listing):
    """The stand-in gives its common settings late: the start-up window says so
    on the bus, with its 退出 operable, and goes when the login window comes."""
    window = wait_for("the start-up window", lambda: bus.window_with("push button", "退出"), 20)
    check_window(bus, window, "startup", failures, listing)
    if bus.find(window, "label", "正在连接 Lendrix 平台…") is None:
        failures.append("the start-up window has no label 正在连接 Lendrix 平台… on the bus")
    wait_for("the login window after the start-up window", lambda: bus.window_with("push button", "登录"))
    if bus.window_with("push button", "退出") is not None:
        failures.append("the start-up window is still showing beside the login window")


def journey(bus, picture, pasted, failures, listing):
    login = wait_for("the login window", lambda: bus.window_with("push button", "登录"))
    check_window(bus, login, "login", failures, listing)
    name = wait_for("账号", lambda: bus.find(login, "text", "账号"))
    password = bus.find(login, "password text", "密码")
    if name.description != "请输入手机号/用户名":
        failures.append(f"账号 describes itself as {name.description!r}")
    # The keyboard walks the window in reading order, both ways.
    name.queryComponent().grabFocus()
    forward = tab_order(bus, login, 5)
    if forward != ["密码", "登录", "注册", "关闭", "账号"]:
        failures.append(f"Tab in the login window goes {forward}")
    backward = tab_order(bus, login, 2, shift=True)
    if backward != ["关闭", "注册"]:
        failures.append(f"Shift+Tab in the login window goes {backward}")

    bus.type(name, "seller01")
    bus.type(password, "lendrix-demo")
    # Enter on the focused 登录 signs in, as a click does.
    bus.find(login, "push button", "登录").queryComponent().grabFocus()
    bus.key(RETURN)
    # The stand-in answers late: meanwhile the button is read as what it shows,
    # and is not to be pressed.
    try:
        busy = wait_for("登录中...", lambda: bus.find(login, "push button", "登录中..."), 10)
        if busy.getState().contains(bus.a.STATE_SENSITIVE) or busy.getState().contains(bus.a.STATE_ENABLED):
            failures.append("登录中... is on the bus as enabled")
    except Failure:
        failures.append("the sign-in button is not read as 登录中... while the sign-in is out")

    publish = wait_for("the publish window", lambda: bus.window_with("push button", "确认发布"))
    check_window(bus, publish, "publish", failures, listing)
    # The arrow keys choose within an option group; the choice shows its row.
    pub = bus.find(publish, "radio button", "发布账号")
    pub.queryComponent().grabFocus()
    bus.key(RIGHT)
    mod = bus.find(publish, "radio button", "修改账号")
    if not mod.getState().contains(bus.a.STATE_CHECKED) or not bus.find(publish, "text", "货架ID"):
        failures.append("Right on 发布账号 did not choose 修改账号")
    bus.key(LEFT)
    if not wait_for("发布账号 checked", lambda: pub.getState().contains(bus.a.STATE_CHECKED), 5):
        failures.append("Left on 修改账号 did not choose 发布账号 again")

    bus.press(bus.find(publish, "radio button", "安卓"))
    # Tab from the last option of the row reaches the area combo, which shows
    # the focus and announces it; Down there picks the first area.
    area = bus.find(publish, "combo box", "大区")
    bus.find(publish, "radio button", "IOS").queryComponent().grabFocus()
    bus.forget_focus_events()
    bus.key(TAB)
    try:
        on = wait_for("the focus after IOS", lambda: bus.focused(publish), 5)
        on = (on.getRoleName(), on.name)
    except Failure:
        on = None  # no control of the window shows it
    if on != ("combo box", "大区"):
        failures.append(f"Tab from IOS went to {on}, not to the combo 大区")
    if not bus.announced("combo box", "大区"):
        failures.append(f"Tab from IOS announced {bus.focus_events}, not the combo 大区")
    bus.key(DOWN)
    if not area.querySelection().isChildSelected(1):
        failures.append("Tab and Down from IOS did not choose the first area")
        area.querySelection().selectChild(1)
    bus.press(bus.find(publish, "push button", "获取英雄信息"))

    # The QQ sign-in on the hero-info window's page, which has the focus.
    hero = wait_for("the hero-info page", lambda: next(
        (w for w in bus.windows() if bus.find(w, "push button", "关闭") and bus.find(w, "document web")), None))
    check_window(bus, hero, "hero-info", failures, listing)
    page = bus.find(hero, "document web")
    # The view itself shows no focus on the bus: none of our controls has it,
    # and Tab from the page goes to the page's first field.
    ours = bus.focused(hero)
    if ours is not None:
        failures.append(f"the hero-info window opens with {ours.getRoleName()} {ours.name!r} focused, not the page")
    bus.key(TAB)
    first = bus.focused(hero)
    if first is None or first.get_process_id() == bus.pid:
        failures.append(f"Tab in the hero-info window went to {first.name if first else None!r}, not into the page")
    # The page's fields take no text over the bus: the seller types it.
    qq = wait_for("the QQ field", lambda: bus.find(page, "entry", "QQ号码"), 30)
    qq.queryComponent().grabFocus()
    bus.typing("20230001")
    bus.find(page, "password text", "密码").queryComponent().grabFocus()
    bus.typing("demo-pass-1")
    bus.press(wait_for("the sign-in button", lambda: next(
        (n for n in bus.walk(page) if n.getRoleName() == "push button"), None)))
    # The role service answers late: the window says that it reads, as a label.
    try:
        wait_for("the reading text", lambda: bus.find(hero, "label", "正在读取角色和英雄信息…"), 20)
    except Failure:
        failures.append("the hero-info window does not say on the bus that it reads the role")

    summary = wait_for("the role summary", lambda: (lambda n: n if n and bus.text_of(n) else None)(
        bus.find(bus.window_with("push button", "确认发布"), "text", "英雄皮肤信息")), 60)
    listing.append("-- role summary: " + bus.text_of(summary).splitlines()[0])

    publish = bus.window_with("push button", "确认发布")
    for label, value in (("游戏登录账号", "qq20230001"), ("游戏登录密码", "demo-game-pass"),
                         ("租赁商品名称", "安卓QQ区 荣耀王者 读屏发布"), ("账号标签1", "全英雄"),
                         ("账号描述", "读屏软件填写的描述")):
        field = bus.find(publish, "password text" if label == "游戏登录密码" else "text", label)
        if field is None:
            raise Failure(f"no field {label}")
        bus.type(field, value)
    # Tab leaves the description box without typing a tab into it.
    description = bus.find(publish, "text", "账号描述")
    description.queryComponent().grabFocus()
    bus.key(TAB)
    after = bus.focused(publish)
    if "\t" in bus.text_of(description) or after is None or after.name != "上传图片":
        failures.append(f"Tab in 账号描述 went to {after.name if after else None!r}")

    # The screenshot through the file dialog: its location field takes the path.
    bus.press(bus.find(publish, "push button", "上传图片"))
    chooser = wait_for("the file dialog", lambda: next(
        (w for w in bus.windows() if bus.find(w, "file chooser")), None))
    bus.key(ord("l"), CONTROL)  # where the dialog has the keyboard, this opens the field
    location = wait_for("the location field", lambda: bus.find(chooser, "text"), 10)
    bus.type(location, picture)
    # The dialog looks the path up before it answers to 打开.
    def opened():
        if chooser not in bus.windows():
            return True
        bus.press(bus.find(chooser, "push button", "打开"))
        time.sleep(0.5)
        return chooser not in bus.windows()
    wait_for("the file dialog to take the picture", opened, 15)
    publish = wait_for("截图1", lambda: slot_shown(bus, 1), 30)
    if not bus.find(publish, "push button", "删除截图1"):
        failures.append("the first picture slot has no 删除截图1")
    # The button reads its progress while it uploads and "上传" when done.
    wait_for("the upload", lambda: bus.find(publish, "push button", "上传").getState().contains(
        bus.a.STATE_SENSITIVE), 30)

    paste_from_screenshot_tool(bus, pasted, failures)
    publish = bus.window_with("push button", "确认发布")
    check_window(bus, publish, "publish with two screenshots", failures, listing)

    bus.press(bus.find(publish, "push button", "确认发布"))
    box = wait_for("the message box", lambda: next(
        (w for w in bus.windows() if w.getRoleName() in ("alert", "dialog") and
         any("发布成功" in (n.name or "") for n in bus.walk(w))), None), 60)
    listing.append("-- message box: " + next(n.name for n in bus.walk(box) if "发布成功" in (n.name or "")))
    bus.press(next(n for n in bus.walk(box) if n.getRoleName() == "push button"))


def png_size(data):
    """A PNG's width and height as its header holds them."""
    return data[16:24] if data.startswith(b"\x89PNG\r\n\x1a\n") else None


def check_stored(site, pasted, failures):
    """The stand-in holds the listing with the picked JPEG and the pasted
    picture, as the PNG the program made of the clipboard's image."""
    stored = json.loads(urllib.request.urlopen(site + "/listings.json").read().decode("utf-8"))
    ours = [item["document"] for item in stored if "读屏发布" in json.dumps(item, ensure_ascii=False)]
    if len(ours) != 1:
        failures.append(f"the stand-in holds {len(ours)} listings from this run: {json.dumps(stored)[:300]}")
        return
    pictures = ours[0].get("picture") or []
    if len(pictures) != 2 or not pictures[0].endswith(".jpg") or not pictures[1].endswith(".png"):
        failures.append(f"the stored listing has the pictures {pictures}, not the picked JPEG and a pasted PNG")
        return
    uploaded = urllib.request.urlopen(pictures[1]).read()
    if png_size(uploaded) is None or png_size(uploaded) != png_size(open(pasted, "rb").read()):
        failures.append("the stored second picture is not the pasted one")


def main():
    build, picture, pasted = (os.path.abspath(arg) for arg in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="ldx-atspi.")
    env = dict(os.environ, WEBKIT_DISABLE_COMPOSITING_MODE="1", GDK_BACKEND="x11", LDX_INSTANCE_DIR=work,
               XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache", XDG_CONFIG_HOME=f"{work}/config",
               XDG_STATE_HOME=f"{work}/state", HOME=work)
    env.pop("NO_AT_BRIDGE", None)
    os.environ.pop("NO_AT_BRIDGE", None)
    if not os.path.exists(BUS_LAUNCHER):
        print("at-spi2-core is not installed; skipped")
        return 77
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        import pyatspi
        import gi
        gi.require_version("Gtk", "3.0")  # for the screenshot tool that holds the clipboard
    except (ImportError, ValueError):
        launcher.terminate()
        print("python3-pyatspi or gir1.2-gtk-3.0 is not installed; skipped")
        return 77
    standin = subprocess.Popen([f"{build}/ldx-standin", "--listen", "127.0.0.1:0", "--sntp-port", "0", "--db",
                                ":memory:", "--write-config", f"{work}/ldxconfig.ini", "--slow-settings", "3000",
                                "--slow-sign-in", "2000", "--slow-role", "2000"],
                               stdout=open(f"{work}/standin.out", "w"), stderr=subprocess.DEVNULL)
    program = None
    failures, listing = [], []
    try:
        wait_for("the stand-in", lambda: "ldx-standin " in open(f"{work}/standin.out").read(), 10)
        site = re.search(r"http=(\S+)", open(f"{work}/standin.out").read()).group(1)
        program = subprocess.Popen([f"{build}/ldx-assistant"], env=env, cwd=work,
                                   stdout=open(f"{work}/program.out", "w"), stderr=subprocess.STDOUT)
        bus = Bus(pyatspi, program.pid)
        try:
            startup(bus, failures, listing)
            journey(bus, picture, pasted, failures, listing)
            check_stored(site, pasted, failures)
        except Failure as e:
            failures.append(str(e))
            for window in bus.windows():
                listing.append(f"-- showing: {window.getRoleName()} {window.name!r}: " + ", ".join(
                    f"{n.getRoleName()} {n.name!r}" for n in bus.walk(window, into_page=False)
                    if n.name or n.getRoleName() in OPERABLE))
    finally:
        if program:
            program.terminate()
            try:
                program.wait(20)
            except subprocess.TimeoutExpired:
                program.kill()
        standin.terminate()
        standin.wait()
        launcher.terminate()
        launcher.wait()
    print("\n".join(listing))
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        print(open(f"{work}/program.out").read()[-2000:])
        shutil.rmtree(work, ignore_errors=True)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("the journey went through on the accessibility bus")
    return 0


if __name__ == "__main__":
    sys.exit(main())
