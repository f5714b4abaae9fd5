"""k7tok run as a user runs it: listings in a scratch folder, the images it writes there, and what it
says on standard error."""
import os
import subprocess

import pytest

import k7_reference
from conftest import program, run

HELLO = b'10 PRINT "HELLO"\n20 GOTO 10\n'
# The stored programs of HELLO: FF, length, then each line as link, number, text and 00; 00 00.
# The links are the addresses of the next line's link field, from 0x25A4 (MO5) or 0x65F5 (TO7).
HELLO_PROGRAMS = {
    "mo5": bytes.fromhex("FF001A" "25B2000AAB202248454C4C4F2200" "25BC001487BB20313000" "0000"),
    "to7": bytes.fromhex("FF001A" "6603000AAB202248454C4C4F2200" "660D001487BB20313000" "0000"),
}
MACHINES = ("mo5", "to7")


def tokenized_image(machine, name, stored):
    """The image of a program as the machine's SAVE writes it: mode 00, and 00 after it."""
    return k7_reference.file_image(machine, name, stored, mode=0x00, mode_copy=0x00)


def names(folder):
    return sorted(os.listdir(folder))


@pytest.fixture
def hello(tmp_path):
    (tmp_path / "hello.bas").write_bytes(HELLO)
    return tmp_path


def test_both_images_are_written_silently_beside_the_listing_name(hello):
    done = run("k7tok", "hello.bas", cwd=hello)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    assert names(hello) == ["HELLO_MO5.K7", "HELLO_TO7.K7", "hello.bas"]
    for machine in MACHINES:
        assert (hello / f"HELLO_{machine.upper()}.K7").read_bytes() == tokenized_image(
            machine, b"HELLO", HELLO_PROGRAMS[machine]), machine


@pytest.mark.parametrize("machine", MACHINES)
def test_one_machine_to_a_name_to_standard_output_and_from_standard_input(hello, machine):
    expected = tokenized_image(machine, b"HELLO", HELLO_PROGRAMS[machine])
    assert run("k7tok", "-m", machine, "hello.bas", cwd=hello).returncode == 0
    assert names(hello) == [f"HELLO_{machine.upper()}.K7", "hello.bas"]
    assert run("k7tok", f"--machine={machine}", "-o", "game.k7", "hello.bas", cwd=hello).returncode == 0
    assert (hello / "game.k7").read_bytes() == expected
    out = run("k7tok", "-m", machine, "-o", "-", "hello.bas", cwd=hello)
    assert (out.returncode, out.stdout, out.stderr) == (0, expected, b"")
    # From standard input the image's own name names the program.
    piped = run("k7tok", "-m", machine, "-o", "hello.k7", "-", cwd=hello, input_bytes=HELLO)
    assert (piped.returncode, piped.stderr) == (0, b"")
    assert (hello / "hello.k7").read_bytes() == expected
    both = run("k7tok", "-m", machine, "-o", "-", "-", cwd=hello, input_bytes=HELLO)
    assert both.stdout == tokenized_image(machine, b"", HELLO_PROGRAMS[machine])


def test_an_image_of_the_same_listing_from_the_converters_is_replaced(hello):
    for machine in MACHINES:
        assert run(f"bandrel_{machine}", "hello.bas", cwd=hello).returncode == 0
    assert run("k7tok", "hello.bas", cwd=hello).returncode == 0
    assert names(hello) == ["HELLO_MO5.K7", "HELLO_TO7.K7", "hello.bas"]
    for machine in MACHINES:
        assert (hello / f"HELLO_{machine.upper()}.K7").read_bytes() == tokenized_image(
            machine, b"HELLO", HELLO_PROGRAMS[machine])


def test_a_refused_listing_writes_nothing_for_either_machine(hello):
    (hello / "HELLO_TO7.K7").write_bytes(b"older image")
    (hello / "hello.bas").write_bytes(b"10 PRINT\r\n  \r\nGOTO 10\r\n70000 END\r\n30 ?\"\xc3\xb1\"\r\n")
    done = run("k7tok", "hello.bas", cwd=hello)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines() == [
        "k7tok: hello.bas: line 3: has no line number",
        "k7tok: hello.bas: line 4: line number 70000 is above 63999 (the machine stops loading there)",
        "k7tok: hello.bas: line 5: '\u00f1' (U+00F1) is no character of the machine's: stored as '?'",
    ]
    assert names(hello) == ["HELLO_TO7.K7", "hello.bas"]
    assert (hello / "HELLO_TO7.K7").read_bytes() == b"older image"


def test_a_program_longer_than_its_length_can_tell_is_refused(tmp_path):
    (tmp_path / "big.bas").write_bytes(b"".join(b"%d REM %s\n" % (n, b"x" * 240) for n in range(1, 300)))
    done = run("k7tok", "big.bas", cwd=tmp_path)
    assert done.returncode == 2
    assert b"k7tok: big.bas: the program takes over 65535 bytes" in done.stderr
    assert names(tmp_path) == ["big.bas"]


def test_a_character_the_machine_lacks_is_stored_as_a_question_mark_with_status_1(tmp_path):
    (tmp_path / "euro.bas").write_bytes('10 PRINT "5 €"\n'.encode())
    done = run("k7tok", "-m", "mo5", "euro.bas", cwd=tmp_path)
    assert done.returncode == 1
    assert done.stderr == "k7tok: euro.bas: line 1: '€' (U+20AC) is no character of the machine's: stored as '?'\n".encode()
    assert (tmp_path / "EURO_MO5.K7").read_bytes() == tokenized_image(
        "mo5", b"EURO", bytes.fromhex("FF000E" "25B0000A" "AB20" "2235203F22" "00" "0000"))


@pytest.mark.parametrize("args, message", [
    ([], "no listing named"),
    (["-o", "x.k7", "hello.bas"], "-o needs -m: an image is for one machine"),
    (["-m", "mo5", "-o", "x.k7", "hello.bas", "hello.bas"], "-o takes one listing"),
    (["-"], "a listing read from standard input needs -o and -m"),
    (["-m", "mo6", "hello.bas"], "unknown machine 'mo6' (mo5 or to7)"),
    (["-m"], "option '-m' needs a machine (mo5 or to7)"),
    (["--list", "hello.bas"], "unknown option '--list'"),
])
def test_usage_errors_say_what_is_wrong_with_status_2(hello, args, message):
    done = run("k7tok", *args, cwd=hello)
    assert done.returncode == 2
    assert done.stderr == f"k7tok: {message}\nTry 'k7tok --help' for more information.\n".encode()
    assert names(hello) == ["hello.bas"]


def test_help_and_version(tmp_path):
    helped = run("k7tok", "--help", cwd=tmp_path)
    assert helped.returncode == 0 and helped.stdout.startswith(b"Usage: k7tok [OPTION]... LISTING...\n")
    version = run("k7tok", "--version", cwd=tmp_path)
    assert version.returncode == 0 and version.stdout.startswith(b"k7tok (k7kit) ")


def test_each_listing_is_its_own_run_and_the_status_is_the_highest(hello):
    (hello / "warn.bas").write_bytes('10 ?"ñ"\n'.encode())
    (hello / "folder").mkdir()
    done = run("k7tok", "-m", "to7", "none.bas", "folder", "warn.bas", "hello.bas", cwd=hello)
    assert done.returncode == 2
    assert done.stderr.decode().splitlines() == [
        "k7tok: none.bas: cannot be read: No such file or directory",
        "k7tok: folder: cannot be read: is a folder, not a listing",
        "k7tok: warn.bas: line 1: '\u00f1' (U+00F1) is no character of the machine's: stored as '?'",
    ]
    assert names(hello) == ["HELLO_TO7.K7", "WARN_TO7.K7", "folder", "hello.bas", "warn.bas"]


def test_an_older_image_that_cannot_be_replaced_is_kept(hello):
    older = hello / "HELLO_MO5.K7"
    older.write_bytes(b"older image")
    older.chmod(0o444)  # refused even to root
    done = run("k7tok", "hello.bas", cwd=hello)
    assert done.returncode == 2
    assert done.stderr == b"k7tok: HELLO_MO5.K7: an older file of that name cannot be replaced\n"
    assert older.read_bytes() == b"older image"
    assert names(hello) == ["HELLO_MO5.K7", "hello.bas"], "neither image is written"


def test_a_full_disk_leaves_nothing_half_written(small_disk):
    # A listing of 50 KB fits on the 64 KB disk, not beside its image.
    (small_disk / "big.bas").write_bytes(b"".join(b"%d REM %s\n" % (n, b"x" * 200) for n in range(1, 250)))
    done = run("k7tok", "-m", "mo5", "big.bas", cwd=small_disk)
    assert done.returncode == 2
    assert done.stderr.startswith(b"k7tok: BIG_MO5.K7: cannot be written: ")
    assert names(small_disk) == ["big.bas"]


def test_a_full_standard_output_says_so_with_status_2(hello):
    with open("/dev/full", "wb") as full:
        done = subprocess.run([program("k7tok"), "-m", "mo5", "-o", "-", "hello.bas"], cwd=hello,
                              stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 2
    assert done.stderr.startswith(b"k7tok: standard output: ")


# The round trip: each listing line, then the line as k7cat lists it from the image of each machine:
# the listing normalised as the machine does when it loads it (upper case outside quotes, REM, ' and
# DATA, one space after the number dropped, control bytes dropped, '?' as PRINT), then listed as its
# LIST shows it (one space after the number). None: the same on the TO7 as on the MO5.
ROUND_TRIP = [
    (b'10 PRINT "HELLO"', "10 PRINT \"HELLO\"", None),
    (b'10 print "Hello":goto 10', '10 PRINT "Hello":GOTO 10', None),
    (b"10 TOTAL=1:XTOTAL=2:IFAORB THEN 20", "10 TOTAL=1:XTOTAL=2:IFAORB THEN 20", None),
    (b"10 ?a;:if a then 1 else 2", "10 PRINTA;:IF A THEN 1 ELSE 2", None),
    (b"10 a=1'print \"x", "10 A=1'print \"x", None),
    (b"10 rem goto \"x", "10 REM goto \"x", None),
    (b'10 data a,"b:c",d:print', '10 DATA a,"b:c",d:print', '10 DATA a,"b:c",d:PRINT'),
    (b"10   PRINT  ", "10   PRINT  ", None),
    (b"  10PRINT", "10 PRINT", None),
    (b"10 pr\tint\x01 \"a\x02b\"", '10 PRINT "ab"', None),
    (b"10 a=int(x)+len(b$):input a:screen 1", "10 A=INT(X)+LEN(B$):INPUT A:SCREEN 1", None),
    (b"10 let a=1:while a:wend:tune", "10 LET A=1:WHILE A:WEND:TUNE", None),
    ('10 ?"été":REM ça'.encode(), '10 PRINT"été":REM ça', None),
    ('10 é=1:DATA ï'.encode(), "10 E=1:DATA i", "10 É=1:DATA ï"),
    ('10 ?"e\u0301"'.encode(), '10 PRINT"é"', None),
    ('10 \u0308?"\u0301"'.encode(), '10 PRINTPRINT"?"', None),  # marks after no letter, the first at the start
    (b'10 ?"\xe0 \xe7a"', '10 PRINT"à ça"', None),  # Windows-1252
    ('10 ?"5 €"'.encode(), '10 PRINT"5 ?"', None),
]


@pytest.mark.parametrize("machine", MACHINES)
def test_k7cat_lists_the_image_as_the_listing_normalised(tmp_path, machine):
    for line, mo5, to7 in ROUND_TRIP:
        (tmp_path / "rt.bas").write_bytes(line + b"\r\n")
        assert run("k7tok", "-m", machine, "-o", "rt.k7", "rt.bas", cwd=tmp_path).returncode in (0, 1), line
        listed = run("k7cat", "rt.k7", cwd=tmp_path)
        assert (listed.returncode, listed.stderr) == (0, b""), line
        expected = to7 if machine == "to7" and to7 is not None else mo5
        assert listed.stdout.decode() == expected + "\n", line


def test_a_listing_written_as_list_writes_it_comes_back_whole(tmp_path):
    # Every line with one space after its number, keywords as LIST spells them, no '?' and no ':'
    # before ELSE or ', sorted: k7cat of either image gives it back byte for byte.
    listing = "".join(f"{n * 10} IF A{n}=0 THEN PRINT \"LIGNE {n}\" ELSE GOSUB {n * 10 + 10}:REM é\n"
                      for n in range(1, 700))
    (tmp_path / "long.bas").write_text(listing)
    assert len(listing) > 32 * 1024
    assert run("k7tok", "long.bas", cwd=tmp_path).returncode == 0
    for machine in MACHINES:
        listed = run("k7cat", f"LONG_{machine.upper()}.K7", cwd=tmp_path)
        assert (listed.returncode, listed.stderr) == (0, b""), machine
        assert listed.stdout.decode() == listing, machine
