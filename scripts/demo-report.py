#!/usr/bin/python3
"""Tells a person what the headless demo did.

    demo-report.py TRANSCRIPT SITE

Prints what the seller saw (windows, message boxes, pages, pictures picked,
the forms as they were filled in, the role summary), then the listings as
the marketplace stored them (SITE/listings.json), then the address of the
listings page. Exits 1 when the marketplace holds no listing or cannot be
asked, else 0.
"""
import json
import sys
import urllib.request

WINDOWS = {"login": "login window", "publish": "publish window", "hero": "hero-info window",
           "startup": "start-up window"}

# Captions of the form fields, as the windows label them.
FIELDS = {
    "txt_name": "账号", "txt_pwd": "密码",
    "editActID": "货架ID", "editUser": "游戏登录账号", "editPwd": "游戏登录密码",
    "comArea": "大区", "editRoleName": "角色名", "editProduct": "租赁商品名称",
    "editLabel": "账号标签", "editLabel_1": "账号标签", "editLabel_2": "账号标签", "editLabel_3": "账号标签",
    "editLimit": "限制租号", "editMoney": "租金", "editDeposit": "押金",
    "editTen": "10小时优惠价", "editMorning": "包早优惠价", "editNight": "包夜优惠价",
    "editDay": "包天优惠价", "editWeek": "包周优惠价", "editShort": "最短租用时间",
    "editLong": "最长租用时间", "comStart": "可租时间从", "comEnd": "可租时间到",
    "comPay": "错误赔付", "redtDesp": "商品描述", "system": "系统分类",
}
# The publish window's picture slots.
PICTURES = {f"pic{i}": f"截图{i}" for i in range(1, 6)}

# Members of a stored listing, in the order shown, with their captions.
LISTING = [
    ("product", "title"), ("loginuser", "seller"), ("area", "system"), ("partition", "area"),
    ("wzry_server_id", "area ID"), ("name", "role"), ("level", "level"), ("tier", "tier"),
    ("credit_value", "credit"), ("accountlabel", "labels"), ("user", "game account"),
    ("money", "rent (yuan/hour)"), ("deposit", "deposit"), ("10benifit", "10 hours"),
    ("morningbenifit", "morning"), ("nightbenifit", "night"), ("daybenifit", "day"),
    ("weekbenifit", "week"), ("shortesttime", "shortest (hours)"), ("longesttime", "longest (hours)"),
    ("starttime", "from"), ("endtime", "until"), ("limit", "rentals needed"),
    ("appointment", "appointments"), ("ranking", "ranked games"), ("errorpay", "error pay"),
    ("decription", "description"), ("champion", "heroes"), ("skin", "skins"), ("picture", "pictures"),
]


def indent(text, prefix):
    lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
    return "\n".join(prefix + line for line in lines)


def window(name):
    return WINDOWS.get(name, f"window {name}") if name else "no window"


def report_event(e):
    kind = e.get("event")
    if kind == "show":
        print(f"  the {window(e['window'])} opens")
    elif kind == "hide":
        print(f"  the {window(e['window'])} closes")
    elif kind == "box":
        over = f" over the {window(e['owner'])}" if e.get("owner") else ""
        print(f"  a message box{over}: 【{e['caption']}】 {e['text']}  ({e['buttons']}, answered {e['answer']})")
    elif kind == "navigate":
        if e["url"] == "about:blank":  # a browser control's empty start
            return
        print(f"  the {window(e.get('window'))} shows the page {e['url']}")
    elif kind == "open":
        print(f"  the desktop is asked to open {e['url']}")
    elif kind == "file-dialog":
        print(f"  a file dialog picks {e['result']}" if e["result"] else "  a file dialog is cancelled")
    elif kind == "exit":
        print(f"  the program ends with exit code {e['code']}")
    elif kind == "dump":
        report_dump(e)


# What each window's fields read at its last dump: a later dump shows only
# what changed.
seen_fields = {}


def fields_of(controls):
    """(name, text) of each field worth showing, the system as one field."""
    systems = [c["text"] for c in controls if c.get("name") in ("Android", "Ios") and c.get("selected")]
    if any(c.get("name") == "Android" for c in controls):
        yield "system", ", ".join(systems)
    for c in controls:
        name = c.get("name", "")
        if name in PICTURES:
            yield name, "shown" if c.get("visible") else ""
        elif name == "redtHero" or (name in FIELDS and c.get("visible", True)):
            if c["kind"] == "combo":
                index, items = c.get("index", -1), c.get("items", [])
                yield name, items[index] if 0 <= index < len(items) else ""
            else:
                yield name, c.get("text", "")


def report_dump(e):
    before = seen_fields.setdefault(e["window"], {})
    shown = []
    for name, text in fields_of(e["controls"]):
        if before.get(name) == text:
            continue
        before[name] = text
        if text:
            shown.append((name, text))
    if not shown:
        print(f"  the {window(e['window'])} reads as before")
        return
    print(f"  the {window(e['window'])} now reads:")
    for name, text in shown:
        if name == "redtHero":
            print("    the role summary:")
            print(indent(text, "      "))
        else:
            print(f"    {FIELDS.get(name) or PICTURES[name]}: " + indent(text, "      ").lstrip())


def show_listing(item):
    doc = item.get("document")
    print(f"  listing {item['id']} of {item['seller']}:")
    if not isinstance(doc, dict):
        print("    (its document cannot be read)")
        return
    for key, caption in LISTING:
        if key not in doc:
            continue
        value = doc[key]
        if key == "skin" and isinstance(value, list):
            owned = [(hero, names) for entry in value if isinstance(entry, dict) for hero, names in entry.items()]
            shown = f"({sum(len(n) for _, n in owned)}) " + "; ".join(
                f"{hero}: {', '.join(names)}" for hero, names in owned if names)
        elif isinstance(value, list):
            shown = (f"({len(value)}) " if key in ("champion", "skin") else "") + ", ".join(map(str, value))
        elif isinstance(value, float) and value.is_integer():
            shown = str(int(value))
        else:
            shown = str(value)
        print(f"    {caption}: " + indent(shown, "      ").lstrip())
    if "passwd" in doc:
        print("    game password: stored enciphered with the password key")


def main():
    transcript, site = sys.argv[1], sys.argv[2]
    print("What the seller saw:")
    try:
        with open(transcript, encoding="utf-8") as f:
            lines = [line for line in f if line.strip()]
    except OSError:
        lines = []
    if not lines:
        print("  (the program wrote no transcript)")
    for line in lines:
        try:
            report_event(json.loads(line))
        except (ValueError, KeyError, TypeError):
            print("  " + line.rstrip("\n"))

    print()
    print("The listings as the marketplace stored them:")
    try:
        with urllib.request.urlopen(site + "/listings.json", timeout=10) as reply:
            listings = json.loads(reply.read().decode("utf-8"))
    except (OSError, ValueError) as e:
        print(f"  (the marketplace could not be asked: {e})")
        listings = None
    if listings == []:
        print("  (none)")
    for item in listings or []:
        show_listing(item)

    print()
    print(f"The marketplace's listings page: {site}/listings")
    return 0 if listings else 1


if __name__ == "__main__":
    sys.exit(main())
