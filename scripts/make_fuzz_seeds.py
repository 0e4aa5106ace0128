#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz_corpus/<target>/.

Small, real-looking inputs built field by field at the formats' offsets:
QWK reply files, Blue Wave .UPI/.UPL indexes with their text files (joined
with the "\\0FILE:<name>\\0" markers of fuzz/fuzz_support.h), .PDQ offline
configurations, ANSI streams, stored lines, edit scripts for a damaged base,
tree files, CONFIG.OWG, OWLGATE.USR and CONFIG.SL2 records. The tree-file
seeds are the fuzz sample BBS's own files: pass the fuzz build directory
(default build-fuzz) so member_tree_fuzz can write them.

    scripts/make_fuzz_seeds.py [FUZZ_BUILD_DIR]
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fuzz_corpus")
CALLER = b"Ann Reader"


def put(name, data):
    target, file = name.split("/")
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, file), "wb") as f:
        f.write(data)


def field(text, size, fill=b" "):
    return text[:size].ljust(size, fill)


def zfield(text, size):
    return field(text, size, b"\0")


def short_string(text, cap):
    text = text[:cap]
    return bytes([len(text)]) + text.ljust(cap, b"\0")


def marker(name):
    return b"\0FILE:" + name + b"\0"


# QWK reply file: a 128-byte packet header block, then per reply a header
# block (status, To 21, From 46, Subject 71, block count 116, conference
# 123) and its text blocks, lines ended by E3h.
def qwk_reply(to, frm, subject, conference, lines, status=b" ", count=None):
    text = b"".join(l + b"\xe3" for l in lines)
    blocks = (len(text) + 127) // 128
    text = text.ljust(blocks * 128, b" ")
    h = bytearray(b" " * 128)
    h[0:1] = status
    h[1:8] = field(b"%d" % conference, 7)
    h[21:46] = field(to, 25)
    h[46:71] = field(frm, 25)
    h[71:96] = field(subject, 25)
    h[116:122] = field(b"%d" % (blocks + 1 if count is None else count), 6)
    h[122] = 0xE1
    h[123:125] = struct.pack("<H", conference)
    return bytes(h) + text


def qwk_seeds():
    head = field(b"MYBBS", 128)
    put("qwk_reply/one_reply", head + qwk_reply(b"ALL", b"ANN READER", b"Hello", 1,
                                                [b"Hello everyone.", b"", b"-- Ann"]))
    put("qwk_reply/three_replies", head
        + qwk_reply(b"SAM SYSOP", b"Ann Reader", b"Re: Note 2", 2, [b"A reply" * 20] * 5)
        + qwk_reply(b"BOB", b"ANN READER", b"Private", 1, [b"secret"], status=b"*")
        + qwk_reply(b"ALL", b"ANN READER", b"To sysops", 3, [b"no access here"]))
    put("qwk_reply/not_the_caller", head + qwk_reply(b"ALL", b"MALLORY", b"Forged", 1, [b"x"]))
    put("qwk_reply/huge_block_count", head + qwk_reply(b"ALL", b"ANN READER", b"Big", 1,
                                                       [b"short"], count=999999))


# .UPI: 55-byte header, 184-byte records: from 0, to 36, subject 72,
# date 144, file name 148, area tag 161, flags 182.
def upi_record(tag, file, flags=0, frm=CALLER):
    return (zfield(frm, 36) + zfield(b"All", 36) + zfield(b"Subject of " + file, 72)
            + struct.pack("<I", 1766400000) + zfield(file, 13) + zfield(tag, 21)
            + struct.pack("<H", flags))


def upi_seeds():
    head = zfield(b"Blue Wave reply index", 55)
    text = b"First line of my reply.\r\nSecond line.\r\n\r\nLast line.\r\n"
    put("bluewave_upi/two_replies", head + upi_record(b"GENERAL", b"R1.MSG")
        + upi_record(b"TECH", b"R2.MSG") + marker(b"R1.MSG") + text + marker(b"R2.MSG")
        + text * 30)
    put("bluewave_upi/private_missing_wrong_tag", head + upi_record(b"GENERAL", b"P.MSG", 0x40)
        + upi_record(b"GENERAL", b"NONE.MSG") + upi_record(b"general", b"T.MSG")
        + upi_record(b"SYSOP", b"T.MSG") + marker(b"P.MSG") + b"private\r\n" + marker(b"T.MSG")
        + b"text\x1a")


# .UPL: 256-byte header (upl_header_len 112, upl_rec_len 114), records of
# 320 bytes: from 0, to 36, subj 72, msg_attr 152, unix_date 156, replyto
# 160, filename 164, echotag 177.
def upl_header(header_len=256, rec_len=320):
    h = bytearray(256)
    h[0:10] = zfield(b"0", 10)
    h[10:30] = zfield(b"3.00", 20)
    h[30], h[31] = 3, 0
    h[32:112] = zfield(b"Test reader", 80)
    h[112:116] = struct.pack("<HH", header_len, rec_len)
    h[116:160] = zfield(CALLER, 44)
    return bytes(h).ljust(header_len, b"\0")


def upl_record(tag, file, attr=0x20, rec_len=320, frm=CALLER):
    r = bytearray(320)
    r[0:36] = zfield(frm, 36)
    r[36:72] = zfield(b"Sam Sysop", 36)
    r[72:144] = zfield(b"About " + file, 72)
    r[152:154] = struct.pack("<H", attr)
    r[156:164] = struct.pack("<II", 1766400000, 0)
    r[164:177] = zfield(file, 13)
    r[177:198] = zfield(tag, 21)
    return bytes(r).ljust(rec_len, b"\0")


def upl_seeds():
    text = b"A line of text that is rather long and will need to be wrapped by the door " * 3
    text += b"\r\nSecond paragraph.\r\n"
    put("bluewave_upl/two_replies", upl_header() + upl_record(b"GENERAL", b"A.TXT")
        + upl_record(b"TECH", b"B.TXT") + marker(b"A.TXT") + text + marker(b"B.TXT") + b"ok\r\n")
    put("bluewave_upl/long_header_inactive_private", upl_header(300, 400)
        + upl_record(b"GENERAL", b"A.TXT", 0x01, 400) + upl_record(b"GENERAL", b"A.TXT", 0x02, 400)
        + upl_record(b"TECH", b"A.TXT", 0x20, 400) + marker(b"A.TXT") + b"text\r\n" * 500)
    put("bluewave_upl/two_byte_records", upl_header(256, 2) + upl_record(b"GENERAL", b"A.TXT")
        + marker(b"A.TXT") + b"hello\r\n")


# .PDQ: 678-byte header, flags word at 676 (0004h: a new area list), then
# 21-byte area tags.
def pdq(flags, tags, tail=b""):
    head = bytearray(678)
    head[0:10] = zfield(b"KEYWORD", 10)
    head[676:678] = struct.pack("<H", flags)
    return bytes(head) + b"".join(zfield(t, 21) for t in tags) + tail


def pdq_seeds():
    put("pdq/join_tech_and_sysop", pdq(4, [b"TECH", b"SYSOP", b"GENERAL"]))
    put("pdq/leave_all_partial_tag", pdq(4, [b"  tech  "], b"GENER"))
    put("pdq/settings_only", pdq(0, [b"TECH"]))


def ansi_seeds():
    e = b"\x1b["
    put("ansi/colours_and_moves", e + b"2J" + e + b"1;33;44mHello" + e + b"10;70HX" + e + b"s"
        + e + b"5A" + e + b"3C" + e + b"u" + e + b"K" + e + b"0;5;37mBlink" + e + b"m\r\n")
    put("ansi/bad_sequences", e + b"99;99H" + e + b"999999999999B" + e + b";;;;m" + e + b"?7h"
        + b"\x1b\x1b[" + b"1" * 60 + b"m" + e + b"=" + b"\x07\x08\x0c" + b"z" * 100)
    put("ansi/scrolling_text", b"".join(b"Line %d\r\n" % i for i in range(30)) + b"x" * 170)


def expand_seeds():
    put("expand_line/plain", b"Just a plain stored line of text.")
    # Bit value 2: spaces folded into bit 7 of the next byte.
    put("expand_line/spaces_folded", b"\x02Three" + bytes([ord("w") | 0x80]) + b"ords"
        + bytes([ord("h") | 0x80]) + b"ere")
    # Bit value 4: digram codes 3..31 (not 13, 26); runs 01h count byte.
    put("expand_line/digrams_and_runs", b"\x06" + bytes(range(3, 13)) + bytes([14, 15, 27])
        + b"\x01\x05-" + b"\x01\x00=" + bytes([0xE4]))
    put("expand_line/long_run", b"\x04" + b"\x01\xff*" * 40)


# Edits of message_base_fuzz: file (0 .HDR, 1 .MSG, 2 .MBR), what (0
# overwrite, 1 cut, 2 append), u32 offset, n, n bytes.
def edit(file, what, offset, data=b""):
    return bytes([file, what]) + struct.pack("<I", offset) + bytes([len(data)]) + data


def base_seeds():
    rec = lambda r: 8332 + (r - 1) * 256  # header record r of .HDR
    put("message_base/pristine", b"")
    put("message_base/hash_chain_loop", edit(0, 0, rec(1) + 9, struct.pack("<i", 1))
        + edit(0, 0, rec(2) + 9, struct.pack("<i", 3)) + edit(0, 0, rec(3) + 9, struct.pack("<i", 2))
        + edit(0, 0, 140 + 4 * 2, struct.pack("<i", 2)))
    put("message_base/counts_and_links", edit(0, 0, 12 + 83, struct.pack("<iiii", 9, 2**31 - 1, 1, 2**31 - 1))
        + edit(0, 0, rec(3) + 17, struct.pack("<i", 999)) + edit(1, 1, 300))
    put("message_base/text_chain_cycle", edit(1, 0, 256 * 2 + 1, struct.pack("<i", 2))
        + edit(2, 0, 12, struct.pack("<i", 1)) + edit(2, 0, 24 + 5, struct.pack("<i", 1)))


def config_seeds():
    c = bytearray(1423)
    c[4:55] = short_string(b"C:\\OWLGATE\\WORK\\", 50)
    c[55:64] = short_string(b"MYBBS", 8)
    c[64:105] = short_string(b"Sam Sysop", 40)
    c[105:168] = short_string(b"The Owl's Nest", 62)
    c[270] = 1
    for i, (name, down, up) in enumerate([(b"Zmodem", b"sz %F", b"rz"), (b"Xmodem", b"sx %F", b"rx %F")]):
        c[336 + 21 * i:357 + 21 * i] = short_string(name, 20)
        c[420 + 56 * i:476 + 56 * i] = short_string(down, 55)
        c[644 + 56 * i:700 + 56 * i] = short_string(up, 55)
    c[868:889] = short_string(b"ZIP", 20)
    c[973:1029] = short_string(b"zip -j %A %F", 55)
    c[1197:1253] = short_string(b"unzip -o %A -d %D", 55)
    c[1421], c[1422] = 1, 1
    put("door_config/typical", bytes(c))
    c[4] = 0xFF  # a length byte past its field's capacity
    c[1421], c[1422] = 9, 0
    put("door_config/bad_lengths_and_slots", bytes(c))
    put("door_config/short", bytes(c[:700]))


def user_record(name, number, seq=1):
    return short_string(name, 25) + struct.pack("<HBiBBBh", 3, seq, number, 1, 1, 2, 512)


def user_seeds():
    put("user_settings/caller_second", user_record(b"Bob Writer", 0) + user_record(CALLER, 1))
    put("user_settings/wrong_number_torn_tail", user_record(CALLER, 77) + user_record(b"Eve", 0)
        + b"Ann Re")
    put("user_settings/other_callers", user_record(b"ann reader", 0) + user_record(b"\xff" * 5, -1))


def system_seeds():
    c = bytearray(6858)
    struct.pack_into("<HHH", c, 57, 1, 2, 200)
    c[155:155 + 12] = short_string(b"C:\\SL\\DATA\\", 11)
    struct.pack_into("<i", c, 616, 1)
    c[689], c[690], c[691], c[693] = 1, 1, 9, 1
    struct.pack_into("<H", c, 695, 60)
    c[709] = 1
    put("system_config/two_nodes", bytes(c))
    struct.pack_into("<HHH", c, 57, 40000, 1, 200)
    c[155] = 0xFF
    put("system_config/far_node_long_dir", bytes(c))
    struct.pack_into("<H", c, 61, 199)
    put("system_config/old_version", bytes(c))
    put("system_config/short", bytes(c[:100]))


def tree_seeds(build):
    binary = os.path.join(build, "member_tree_fuzz")
    if not os.access(binary, os.X_OK):
        print("make_fuzz_seeds: %s not built; tree seeds skipped" % binary, file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as empty:
        env = dict(os.environ, OWLGATE_FUZZ_SAMPLE_OUT=out)
        subprocess.run([binary, "-runs=1", empty], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name, seed in [("GENERAL.MBR", "members"), ("SUBBOARD.SL2", "subboards")]:
            with open(os.path.join(out, name), "rb") as f:
                put("member_tree/" + seed, f.read())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-fuzz")
    qwk_seeds()
    upi_seeds()
    upl_seeds()
    pdq_seeds()
    ansi_seeds()
    expand_seeds()
    base_seeds()
    config_seeds()
    user_seeds()
    system_seeds()
    tree_seeds(build)


if __name__ == "__main__":
    main()
