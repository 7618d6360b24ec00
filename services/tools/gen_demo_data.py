#!/usr/bin/python3
"""Writes the stand-ins' game catalogues into services/data and checks demo_roles.json.

Run from anywhere: /usr/bin/python3 services/tools/gen_demo_data.py
Sources (edit these, then re-run and commit the outputs too):
  hok_heroes.txt     Honor of Kings heroes   -> heroskinlist0419.txt
  lol_champions.txt  League of Legends data  -> champion.js, skins.js
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def table(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                yield number, line


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def check_gbk(text, where):
    # The program shows every name in code page 936; a name it cannot hold would turn into "?".
    try:
        text.encode("gbk")
    except UnicodeEncodeError as e:
        sys.exit(f"{where}: {text!r} has a character outside code page 936 ({e})")


def hok_catalogue():
    heroes = []
    seen = set()
    for number, line in table("hok_heroes.txt"):
        ename, cname, skins = line.split(" ", 2)
        names = skins.split("|")
        where = f"hok_heroes.txt:{number}"
        if int(ename) in seen:
            sys.exit(f"{where}: hero {ename} listed twice")
        seen.add(int(ename))
        for text in [cname] + names:
            check_gbk(text, where)
            if not text or "|" in text or "=" in text:
                sys.exit(f"{where}: bad name {text!r}")
        heroes.append({"ename": int(ename), "cname": cname, "title": names[0],
                       "skin_name": "|".join(names)})
    heroes.sort(key=lambda h: h["ename"])
    return heroes


def lol_catalogue():
    keys, champions, skins = {}, {}, {}
    for number, line in table("lol_champions.txt"):
        key, ident, name, title, skin_list = line.split("|")
        where = f"lol_champions.txt:{number}"
        if key in keys:
            sys.exit(f"{where}: champion {key} listed twice")
        check_gbk(name, where)
        check_gbk(title, where)
        keys[key] = ident
        champions[ident] = {"id": ident, "key": key, "name": name, "title": title,
                            "alias": ident}
        entries = [{"id": str(int(key) * 1000), "num": 0, "name": f"{name} {title}"}]
        for num, skin in enumerate(skin_list.split(";"), 1):
            check_gbk(skin, where)
            entries.append({"id": str(int(key) * 1000 + num), "num": num, "name": skin})
        skins[ident] = entries
    return keys, champions, skins


def check_roles(catalogue):
    skins_of = {h["ename"]: len(h["skin_name"].split("|")) for h in catalogue}
    with open(os.path.join(DATA, "demo_roles.json"), encoding="utf-8") as f:
        doc = json.load(f)
    problems = []
    for account in doc["accounts"]:
        for role in account["roles"]:
            where = f'{account["qq"]}/{role["partition"]}'
            check_gbk(role["name"], where)
            for hero in role["heroes"]:
                flags = hero["skin_flags"]
                if flags is not None and set(flags) - {"0", "1"}:
                    problems.append(f"{where}: hero {hero['id']} flags {flags!r}")
                if hero["id"] not in skins_of:
                    print(f"note: {where}: hero {hero['id']} is not in the catalogue (deliberate?)")
                elif flags is not None and len(flags) > skins_of[hero["id"]]:
                    problems.append(f"{where}: hero {hero['id']} has {len(flags)} flags for "
                                    f"{skins_of[hero['id']]} skins")
    if problems:
        sys.exit("\n".join(problems))


def write(name, text):
    with open(os.path.join(DATA, name), "wb") as f:
        f.write(text)


def main():
    heroes = hok_catalogue()
    write("heroskinlist0419.txt", b"\xef\xbb\xbf" + compact(heroes).encode("utf-8"))

    keys, champions, skins = lol_catalogue()
    prelude = "if(!LOLherojs)var LOLherojs={};"
    champion_doc = {"keys": keys, "data": champions, "version": "14.1.1",
                    "updated": "2024-01-10"}
    skins_doc = {"keys": keys, "data": skins, "version": "14.1.1"}
    write("champion.js", (prelude + "LOLherojs.champion=" + compact(champion_doc) + ";").encode())
    write("skins.js", (prelude + "LOLherojs.skins=" + compact(skins_doc) + ";").encode())

    check_roles(heroes)
    skin_total = sum(len(v) for v in skins.values())
    print(f"{len(heroes)} Honor of Kings heroes, "
          f"{sum(len(h['skin_name'].split('|')) for h in heroes)} skins; "
          f"{len(champions)} League of Legends champions, {skin_total} skins "
          f"({skin_total - len(champions)} besides the default ones)")


if __name__ == "__main__":
    main()
