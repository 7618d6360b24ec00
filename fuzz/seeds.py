#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Seeds are real examples: the stand-in's data files and replies, and the
shapes the tests' fixtures use. Run again after changing a target's input
layout; files the fuzzer added are left alone.
"""
import hashlib
import json
import os
import sys
import time
import zipfile
import io

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
DATA = os.path.join(ROOT, "services", "data")
SKIN = os.path.join(ROOT, "src", "skin")
KEY = b"Ldx17048"


def rc4(data, key=KEY):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def sealed(text):
    if isinstance(text, str):
        text = text.encode()
    return rc4(text).hex().upper().encode()


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def j(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def market_replies():
    areas = {"status": "1", "list": {
        "a": [{"serverid": "1011", "servername": "安卓QQ1区-王者之巅"}, {"serverid": "1012", "servername": "安卓QQ2区"}],
        "b": [{"serverid": "1013", "servername": "安卓微信1区"}],
        "c": [{"serverid": "1999", "servername": "安卓QQ3区-长城之北"}],
        "down_url": "http://127.0.0.1:8080/lendrix/heroskinlist0419.txt",
        "e": [{"serverid": "2011", "servername": "苹果QQ1区"}]}}
    replies = [
        (0, "signin", {"status": 1, "message": "登录成功"}),
        (0, "signin-refused", {"status": 0, "message": "账号或密码错误"}),
        (1, "content", {"status": "1", "content": "http://127.0.0.1/pictures/0123456789abcdef0123456789abcdef.png"}),
        (1, "content-tail", {"status": "12ab", "content": "图片内容为空"}),
        (2, "settings", {"status": "1", "content": {"timestamp": "1700000000", "tessversion": "1.0.0.7,1.0.0.8"}}),
        (3, "areas", areas),
        (5, "publish", {"status": "1", "content": "发布成功"}),
        (5, "banned", {"status": "3017", "content": "您的账号已被封禁，无法发布或修改商品",
                       "kill_data": {"reason": "发布虚假账号信息", "etimer": "2099-12-31 23:59:59"}}),
        (5, "no-status", {"content": "x"}),
    ]
    for reader, name, obj in replies:
        text = j(obj)
        put("market_replies", name + "-plain", bytes([8 | reader]) + text.encode())
        put("market_replies", name + "-hex", bytes([reader]) + sealed(text) + b"\r\nServer: x")
    hex_areas = sealed(j(areas))
    put("market_replies", "areas-blanks", bytes([4]) + hex_areas[:10] + b" " + hex_areas[10:])


def game_replies():
    roles = json.loads(read(os.path.join(DATA, "demo_roles.json")))
    role = roles["accounts"][0]["roles"][0]
    attr = ("var query_role_result_533716612858955126 = " + j({"retCode": 0, "msg": "success", "data":
            "_webplat_msg_code=0&_webplat_msg=1|%s %%E5%%B0%%8F%%E6%%98%%8E|30|1|1011&area=1&partition=1011"
            "&roleid=%s&charac_name=%%E5%%B0%%8F%%E6%%98%%8E&level=30&credit_value=%d&checkparam=yxzj|yes|20230001|1|%s"
            % (role["role_id"], role["role_id"], role["credit"], role["role_id"])}) + ";")
    heroes = role["heroes"]
    skins = "var GetHeroSkin_result = " + j({"iRet": 0, "sMsg": "success", "data": {
        "hero_skin_list": {"HeroListCount": len(heroes), "HeroSkinCount": 9,
                           "HeroListStr": [str(h["id"]) for h in heroes],
                           "HeroSkinStr": {str(h["id"]): h["skin_flags"] for h in heroes}},
        "idip_info": {"charac_name": "%E5%B0%8F%E6%98%8E", "pvplevel": "30", "grade_level": "16"}}}) + ";"
    catalogue = read(os.path.join(DATA, "heroskinlist0419.txt"))
    put("game_replies", "role-attr", b"\x00" + attr.encode())
    put("game_replies", "role-attr-no-credit", b"\x00" + attr.replace("&credit_value=100", "").encode())
    put("game_replies", "hero-skins", b"\x01" + skins.encode())
    put("game_replies", "hero-skins-refused", b"\x01var GetHeroSkin_result = {\"iRet\":-1,\"sMsg\":\"role not found\"};")
    put("game_replies", "catalogue", b"\x02" + catalogue)
    put("game_replies", "split", b"\x03|a|b||c|")
    put("game_replies", "whole-query", b"\x04" + catalogue + b"\x00" + attr.encode() + b"\x00" + skins.encode())


def lol_scripts():
    champion = read(os.path.join(DATA, "champion.js"))
    skins = read(os.path.join(DATA, "skins.js"))
    put("lol_scripts", "champion", b"\x00" + champion)
    put("lol_scripts", "skins", b"\x01" + skins)
    # Small ones the mutations can work on quickly.
    put("lol_scripts", "champion-small", b'\x00var LOLherojs={};LOLherojs.champion={"keys":{"1":"Annie","2":"Olaf"},'
        b'"data":{"Annie":{"key":"1","name":"\xe5\xae\x89\xe5\xa6\xae"},"Olaf":{"key":"2","name":"Olaf"}}};')
    put("lol_scripts", "skins-small", b'\x01LOLherojs.skins={"keys":{"1":"Annie"},"data":{"Annie":'
        b'[{"id":"1000","name":"default"},{"id":"1001","name":"\xe5\xa4\x8d\xe4\xbb\x87"}]}};')
    put("lol_scripts", "no-marker", b"\x00" + read(os.path.join(ROOT, "tests/scenarios/data/no_champion_marker/champion.js"))[:4000])
    put("lol_scripts", "skins-without-data", b"\x01" + read(os.path.join(ROOT, "tests/scenarios/data/skins_without_data/skins.js"))[:4000])


def text_decoders():
    put("text_decoders", "url-decode", b"\x00%E5%B0%8F%E6%98%8E+a%2Bb%zz%4")
    put("text_decoders", "hex", b"\x01" + b"00FF7A41")
    put("text_decoders", "decipher", b"\x02" + sealed('{"status":"1","content":"ok"}'))
    put("text_decoders", "round-trip", b"\x03uname=seller01&version=1.0.0.8")
    put("text_decoders", "percent", b"\x04a%20b+c%2x%")
    put("text_decoders", "gbk", b"\x05\xd0\xa1\xc3\xf7 abc \x81")
    put("text_decoders", "utf8", "\x06小明😀".encode() + b"\xed\xa0\x80\xc0\xaf")
    put("text_decoders", "ansi", b"\x07\xb9\xfa\xb7\xfe")


def settings_file():
    ini = """; written by ldx-standin for the program
[ldx]
upload = http://127.0.0.1:8080/business/Qorvel?
publish = "http://127.0.0.1:8080/business/Qorvel?"
login=http://127.0.0.1:8080/login/zsLogin
register=http://127.0.0.1:8080/login/register.html

[keys]
transport = Ldx17048
password = LdxPwdKey1704080

[ENDPOINTS]
site = http://127.0.0.1:8080
site_secure = http://127.0.0.1:8080
qq_login = http://127.0.0.1:8080
qq_callback = http://127.0.0.1:8080/zk/ptLoginCallBack.html
role_attr = http://127.0.0.1:8080/
hero_skin = http://127.0.0.1:8080
game_site = http://127.0.0.1:8080
catalogue = http://127.0.0.1:8080
lol_site = http://127.0.0.1:8080
sntp_host =
sntp_servers = 127.0.0.1, 127.0.0.2
sntp_port = 40123
"""
    put("settings_file", "standin", ini)
    put("settings_file", "crlf-quotes", "\ufeff[ldx]\r\nlogin = 'x'\r\n[ldx]\r\nlogin=second\r\n[keys]\r\ntransport=short\r\n")


def sntp_reply():
    packet = bytearray(48)
    packet[0] = 0x1C  # version 3, server
    seconds = int(time.time()) + 2208988800
    packet[40:44] = (seconds & 0xFFFFFFFF).to_bytes(4, "big")
    put("sntp_reply", "server", bytes(packet))
    client = bytearray(packet)
    client[0] = 0x0B
    put("sntp_reply", "client", bytes(client))
    put("sntp_reply", "short", bytes(packet[:47]))


def skin():
    for name in ("UserLogin.xml", "publish.xml", "hexmere.xml"):
        put("skin", name, b"\x00" + read(os.path.join(SKIN, name)))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("UserLogin.xml", read(os.path.join(SKIN, "UserLogin.xml")))
        z.writestr("hexmere.xml", read(os.path.join(SKIN, "hexmere.xml")))
    put("skin", "package", b"\x01" + buffer.getvalue())
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        z.writestr("hexmere.xml", read(os.path.join(SKIN, "hexmere.xml")))
    put("skin", "package-stored", b"\x01" + buffer.getvalue())


def headless_page():
    page = """text/html; charset=gbk
<!DOCTYPE html><html><head><meta charset="gbk"><title>x</title></head><body>
<form id="f" action="/login/register.html" method="post">
<input name="username" value="a"><input type="password" name="pwd">
<input type="checkbox" name="agree" checked><input type="radio" name="r" value="1"><input type="radio" name="r" value="2">
<select name="s"><option value="1">one</option><option selected>two</option></select>
<textarea name="t">text</textarea><button type="submit" name="go" value="1">go</button>
</form><a href="/listings?x=1#top">l</a><a href="http://other.example/" target="_blank">n</a>
<iframe src="frame.html"></iframe><frame src="//cdn.example/f"></body></html>"""
    put("headless_page", "form", b"\x00" + page.encode("gbk", errors="replace"))
    put("headless_page", "get-form", b"\x00text/html\n<form action='?a=b' method=get><input name=q value='x y'><input type=submit></form>")
    put("headless_page", "cookie-lines",
        b"\x01127.0.0.1\tFALSE\t/\tFALSE\t0\tskey\tabc\n#HttpOnly_.lendrix.com\tTRUE\t/login\tTRUE\t1999999999\tuin\to0123\n")
    put("headless_page", "cookie-store",
        b"\x02Set-Cookie: a=1; domain=lendrix.com; path=/\nwww.lendrix.com\tFALSE\t/\tFALSE\t0\tb\t2\nc=3; path=/login; expires=Wed, 01 Jan 2099 00:00:00 GMT\n")
    put("headless_page", "resolve", b"\x03http://www.lendrix.com/a/b?c=d\x00../x?y=1#z")


def scenario():
    folder = os.path.join(ROOT, "tests", "scenarios")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".scn") or name.endswith(".inc"):
            put("scenario", name, read(os.path.join(folder, name)))


def form_post(path, body):
    return ("POST %s HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: %d\r\n\r\n%s" % (path, len(body.encode()), body))


def standin():
    user = "seller01"
    q = "uname=%s&version=1.0.0.8&token=[[token:%s]]" % (user, user)
    requests = {
        "settings": "GET /business/Qorvel?{{GetCommonSetting?uname=&version=1.0.0.8&token=}} HTTP/1.1\r\nHost: x\r\n\r\n",
        "areas": "GET /business/Qorvel?{{getWzryServer?%s}} HTTP/1.1\r\nHost: x\r\n\r\n" % q,
        "login": "POST /login/zsLogin HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 46\r\n\r\nusername={{seller01}}&password={{lendrix-demo}}",
    }
    document = j({"game": "王者荣耀", "loginuser": "seller01", "area": "安卓", "partition": "安卓QQ1区-王者之巅",
                  "level": 30, "name": "小明", "credit_value": 100, "wzry_server_id": 1011, "tier": "荣耀王者",
                  "frame": "", "champion": ["廉颇"], "skin": [{"廉颇": ["地狱岩魂"]}], "accountlabel": ["全英雄"],
                  "user": "gameuser1", "passwd": "0A1B", "product": "国服小乔", "appointment": 1, "ranking": 1,
                  "limit": 0, "money": 1, "deposit": 0, "10benifit": 10, "morningbenifit": 5, "nightbenifit": 9,
                  "daybenifit": 24, "weekbenifit": 168, "shortesttime": 1, "longesttime": 30, "starttime": "08:00",
                  "endtime": "24:00", "errorpay": 0, "decription": "d"})
    body = "data={{%s}}" % document
    # The length is that of the body after the document is enciphered.
    enciphered_length = len(body) - len("{{}}") - len(document) + 2 * len(document.encode())
    requests["publish"] = ("POST /business/Qorvel?{{qorvel?%s&actid=}} HTTP/1.1\r\nHost: x\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                           % (q, enciphered_length, body))
    login_len = len("username=&password=") + 2 * len("seller01") + 2 * len("lendrix-demo")
    requests["login"] = ("POST /login/zsLogin HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: %d\r\n\r\nusername={{seller01}}&password={{lendrix-demo}}" % login_len)
    png = b"\x89PNG\r\n\x1a\n" + b"\x00" * 16
    multipart = (b"--XyZ\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a.png\"\r\n"
                 b"Content-Type: image/png\r\n\r\n" + png + b"\r\n--XyZ--\r\n")
    requests["upload"] = (("POST /business/Qorvel?{{UploadGamePic?%s}} HTTP/1.1\r\nHost: x\r\n"
                           "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: %d\r\n\r\n"
                           % (q, len(multipart))).encode() + multipart)
    requests["register"] = form_post("/login/register.html", "username=newseller&password=abcdefgh12&password2=abcdefgh12")
    requests["register-form"] = "GET /login/register.html HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["home"] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["listings"] = "GET /listings HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["listings-json"] = "GET /listings.json HTTP/1.1\r\nHost: x\r\nRange: bytes=0-10\r\n\r\n"
    requests["qq-form"] = "GET /cgi-bin/xlogin?appid=4564594275&s_url=http%3A%2F%2Fx%2Fcb HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["qq-submit"] = form_post("/cgi-bin/xlogin", "u=20230001&p=demo-pass-1&s_url=http%3A%2F%2Fx%2Fcb&appid=4564594275")
    requests["qq-panel-submit"] = form_post("/Login/qqlogin/type/2/", "u=20230001&p=demo-pass-1")
    requests["role-attr"] = ("GET /main?game=yxzj&area=1&partition=1011&callback=533716612858955126 HTTP/1.1\r\n"
                             "Host: x\r\nCookie: skey=abc; uin=o20230001\r\n\r\n")
    requests["hero-skins"] = ("GET /yxzj/web201605/GetHeroSkin.php?appid=4281272544&area=1&partition=1011&roleid=1360218845 HTTP/1.1\r\n"
                              "Host: x\r\nCookie: skey=abc\r\n\r\n")
    requests["personal"] = "GET /web201605/personal.shtml HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["catalogue"] = "GET /lendrix/heroskinlist0419.txt HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["champion"] = "GET /biz/hero/champion.js HTTP/1.1\r\nHost: x\r\nRange: bytes=5-20,30-40\r\n\r\n"
    requests["picture"] = "GET /pictures/0123456789abcdef0123456789abcdef.png HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["qq-panel"] = "GET /Login/qqlogin/type/2/ HTTP/1.1\r\nHost: x\r\n\r\n"
    requests["identity"] = "GET /member/user/identityauth.html?name=seller01 HTTP/1.1\r\nHost: x\r\n\r\n"
    for name, request in requests.items():
        put("standin", name, request)


for step in (market_replies, game_replies, lol_scripts, text_decoders, settings_file, sntp_reply, skin,
             headless_page, scenario, standin):
    step()
