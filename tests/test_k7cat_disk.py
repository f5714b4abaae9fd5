"""k7cat on floppy images, as a user meets it: .fd and .sap images built byte by byte here (and by
imgtool, an independent writer), listed, written out and extracted; every fault of a disk's
bookkeeping told on its line, and images that are no disk refused."""
import shutil
import subprocess

import pytest

import disk_reference as dr
from conftest import run

RUN, PRINT, END, CIRCLE = b"\x88", b"\xab", b"\x80", b"\xe7"
HEADING = "NAME          MACHINE  TYPE     MODE       BLOCKS       BYTES  STATUS\n"


def k7cat(folder, *args, input_bytes=None):
    done = run("k7cat", *args, cwd=folder, input_bytes=input_bytes)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def system_face():
    """A DOS system disk: the DOS on blocks 0 to 4."""
    face = dr.Face()
    for block in range(5):
        face.code(block, 0xFE)
    return face


def game_face():
    """A game disk as one was found: a tokenized MO5 program, its machine code and an AUTO.BAT."""
    face = system_face()
    lines = [(n, PRINT + b'"BBBB"') for n in range(10, 220, 10)] + [(220, PRINT + b'"BBB"')]
    program = dr.tokenized(lines, first_link=0x4E0E)
    assert len(program) == 268  # two sectors, 13 bytes of the second
    face.put(0, b"BLITZ!", b"BAS", 0, 0x00, program, [18])
    code = b"\x00\x40\x00\x60\x00" + bytes(i % 251 for i in range(0x4000)) + b"\xff\x00\x00\x60\x00"
    face.put(1, b"BLITZ!", b"BIN", 2, 0x00, code, list(range(19, 28)))
    face.put(2, b"AUTO", b"BAT", 0, 0x00, dr.tokenized([(10, RUN + b'"BLITZ!"')], first_link=0x4E0E), [16])
    return face, program, code


def test_a_system_disk_with_no_file(tmp_path):
    (tmp_path / "DOS.FD").write_bytes(dr.fd(system_face()))
    status, out, err = k7cat(tmp_path, "-l", "DOS.FD")
    assert (status, err) == (0, "")
    assert out == HEADING + "DOS.FD, face 0: 40 tracks, double density, no name, 0 files, 73 blocks free (148920 bytes)\n"


def test_a_game_disk_is_listed_written_and_extracted(tmp_path):
    face, program, code = game_face()
    (tmp_path / "game.fd").write_bytes(dr.fd(face))
    status, out, err = k7cat(tmp_path, "-l", "game.fd")
    assert (status, err) == (0, "")
    rows = out.splitlines()
    assert rows[1] == "game.fd, face 0: 40 tracks, double density, no name, 3 files, 62 blocks free (126480 bytes)"
    assert rows[2].split() == ["BLITZ!.BAS", "MO5", "BASIC", "tokenized", "1", str(len(program)), "sound"]
    assert rows[3].split() == ["BLITZ!.BIN", "-", "binary", "binary", "9", "16394", "sound", "6000-9FFF", "exec", "6000"]
    assert rows[4].split() == ["AUTO.BAT", "MO5", "BASIC", "tokenized", "1", "19", "sound"]

    status, out, err = k7cat(tmp_path, "game.fd")
    assert status == 0
    assert out.splitlines()[:2] == ['10 PRINT"BBBB"', '20 PRINT"BBBB"']
    assert out.splitlines()[-1] == '10 RUN"BLITZ!"'
    assert err == "k7cat: game.fd: face 0, BLITZ!.BIN is machine code: not written as text (--raw writes its bytes)\n"

    assert run("k7cat", "--raw", "game.fd", cwd=tmp_path).stdout == program + code + dr.tokenized([(10, RUN + b'"BLITZ!"')], first_link=0x4E0E)

    folder = tmp_path / "out"
    folder.mkdir()
    status, _, err = k7cat(tmp_path, "-x", "-C", "out", "game.fd")
    assert (status, err) == (0, "")
    assert sorted(p.name for p in folder.iterdir()) == ["AUTO.BAT", "BLITZ!.BAS", "BLITZ!.BIN"]
    assert (folder / "BLITZ!.BIN").read_bytes() == code
    assert (folder / "AUTO.BAT").read_bytes() == b'10 RUN"BLITZ!"\n'


def test_a_program_saved_as_text_has_crlf_line_ends(tmp_path):
    face = dr.Face()
    face.name(b"MYDISK")
    text = b'\r\n10 PRINT "A"\r\n20 GOTO 10\r\n'
    face.put(0, b"T", b"BAS", 0, 0xFF, text, [38])
    face.put(1, b"NOTES", b"DAT", 1, 0xFF, b"A,B\r\n", [39])
    face.put(2, b"SRC", b"ASM", 3, 0xFF, b" LDA #1\r\n", [36])
    (tmp_path / "t.fd").write_bytes(dr.fd(face))
    status, out, err = k7cat(tmp_path, "t.fd")
    assert status == 0
    assert out == '10 PRINT "A"\n20 GOTO 10\n'
    assert err == ("k7cat: t.fd: face 0, NOTES.DAT is data: not written as text (--raw writes its bytes)\n"
                   "k7cat: t.fd: face 0, SRC.ASM is assembler source: not written as text (--raw writes its bytes)\n")
    status, out, _ = k7cat(tmp_path, "-l", "t.fd")
    rows = out.splitlines()
    assert "named MYDISK, 3 files" in rows[1]
    assert [row.split()[:4] for row in rows[2:]] == [
        ["T.BAS", "-", "BASIC", "text"], ["NOTES.DAT", "-", "data", "text"], ["SRC.ASM", "-", "source", "text"]]
    status, _, _ = k7cat(tmp_path, "-x", "t.fd")
    assert (tmp_path / "T.BAS").read_bytes() == b'10 PRINT "A"\n20 GOTO 10\n'
    assert (tmp_path / "NOTES.DAT").read_bytes() == b"A,B\r\n"


@pytest.mark.parametrize("program, machine, kind", [
    (dr.tokenized([(10, PRINT)], first_link=0x2520), "MO5", "BASIC"),
    (dr.tokenized([(10, PRINT)], first_link=0x4CA9), "MO5", "BASIC"),
    (dr.tokenized([(10, PRINT)], first_link=0x6010), "TO7", "BASIC"),
    (dr.tokenized([(10, CIRCLE + b"(100,100),50")], lengths=True), "TO7", "BASIC128"),
])
def test_the_machine_of_a_tokenized_program(tmp_path, program, machine, kind):
    face = dr.Face()
    face.put(0, b"P", b"BAS", 0, 0x00, program, [38])
    (tmp_path / "p.fd").write_bytes(dr.fd(face))
    _, out, _ = k7cat(tmp_path, "-l", "p.fd")
    assert out.splitlines()[2].split()[1:3] == [machine, kind]
    _, out, _ = k7cat(tmp_path, "-l", "-m", "mo5", "p.fd")
    assert out.splitlines()[2].split()[1:3] == ["MO5", "BASIC"]


def test_comment_and_date_are_listed(tmp_path):
    face = dr.Face()
    face.put(0, b"P", b"BAS", 0, 0x00, dr.tokenized([(10, PRINT)]), [38])
    face.entry(0, b"P", b"BAS", 0, 0x00, 38, 11 , comment=b"MY GAME\x00", date=bytes([24, 12, 86]))
    face.put(1, b"Q", b"BAS", 0, 0x00, dr.tokenized([(10, PRINT)]), [39])
    face.entry(1, b"Q", b"BAS", 0, 0x00, 39, 11, date=bytes([0, 13, 86]))
    (tmp_path / "p.fd").write_bytes(dr.fd(face))
    _, out, _ = k7cat(tmp_path, "-l", "p.fd")
    assert out.splitlines()[2].endswith("sound  MY GAME  24-12-86")
    assert out.splitlines()[3].endswith("sound")


def faulty_face(case):
    face = dr.Face()
    face.put(0, b"A", b"BAS", 0, 0x00, dr.tokenized([(10, PRINT)]), [38])
    if case == "loop":
        face.code(38, 39)
        face.code(39, 38)
    elif case == "free":
        face.code(38, 39)
    elif case == "first":
        face.entry(0, b"A", b"BAS", 0, 0x00, 90, 11)
        face.code(38, 0xFF)
    elif case == "shared":
        face.entry(1, b"B", b"BAS", 0, 0x00, 38, 11)
    elif case == "stray":
        face.code(60, 0xC1)
    elif case == "count":
        face.entry(0, b"A", b"BAS", 0, 0x00, 38, 300)
    return face


@pytest.mark.parametrize("case, line", [
    ("loop", "face 0, A.BAS: the chain goes from block 39 to block 38, which the chain has met already: it stops at block 39"),
    ("free", "face 0, A.BAS: the chain goes from block 38 to block 39, which is marked free: it stops at block 38"),
    ("first", "face 0, A.BAS: its first block, 90, is no block of the face (0 to 79): nothing of it is read"),
    ("shared", "face 0, B.BAS: block 38 is in the chain of A.BAS too"),
    ("stray", "face 0: block 60 is marked taken, and no file's chain reaches it"),
    ("count", "face 0, A.BAS: its last sector's count, 300, is more than the 255 bytes of a sector that a file holds: "
              "the whole sector is read"),
])
def test_faults_of_the_bookkeeping(tmp_path, case, line):
    (tmp_path / "f.fd").write_bytes(dr.fd(faulty_face(case)))
    status, out, err = k7cat(tmp_path, "-l", "f.fd")
    assert status == 1
    assert f"k7cat: f.fd: {line}\n" in err
    assert " fault" in out or case == "stray"
    # The file is still written out as far as it can be read.
    if case in ("loop", "free", "shared"):
        assert k7cat(tmp_path, "f.fd")[1].startswith("10 PRINT")


def test_faces_that_hold_no_dos_disk(tmp_path):
    broken = dr.Face(80)
    broken.code(40, 0xFF)
    blank = bytes(b"\xe5" * len(broken.bytes))
    (tmp_path / "two.fd").write_bytes(bytes(broken.bytes) + blank)
    status, out, err = k7cat(tmp_path, "-l", "two.fd")
    assert status == 1
    assert err == "k7cat: two.fd: face 0: not a DOS disk\nk7cat: two.fd: face 1: not formatted\n"
    assert out == HEADING


def test_two_faces_are_read_one_after_the_other(tmp_path):
    faces = [dr.Face(80), dr.Face(80)]
    for number, face in enumerate(faces):
        face.put(0, b"F%d" % number, b"BAS", 0, 0xFF, b"\r\n%d PRINT\r\n" % (number + 1), [38])
    (tmp_path / "two.fd").write_bytes(dr.fd(*faces))
    status, out, _ = k7cat(tmp_path, "two.fd")
    assert (status, out) == (0, "1 PRINT\n2 PRINT\n")
    _, out, _ = k7cat(tmp_path, "-l", "two.fd")
    assert "two.fd, face 1: 80 tracks, double density, no name, 1 file, 157 blocks free (320280 bytes)" in out


def test_sap_archives(tmp_path):
    face = system_face()
    face.put(0, b"HELLO", b"BAS", 0, 0xFF, b"\r\n10 PRINT\r\n", [38])
    archive = dr.sap(face)
    (tmp_path / "d.sap").write_bytes(archive)
    status, out, err = k7cat(tmp_path, "-l", "d.sap")
    assert (status, err) == (0, "")
    # Forty tracks of 0xE5 after a 40-track disk, as the SAP tools write one.
    assert "d.sap, face 0: 40 tracks, double density, no name, 1 file, 72 blocks free" in out
    _, out, _ = k7cat(tmp_path, "-l", "--tracks=80", "d.sap")
    assert "80 tracks, double density, no name, 1 file, 152 blocks free" in out
    # A wrong CRC and a record out of its place are told; their bytes are still read.
    damaged = bytearray(archive)
    record = 66 + (20 * 16 + 2) * 262
    damaged[record + 4 + 200] ^= 0x01
    damaged[66 + 5 * 262 + 3] = 7
    (tmp_path / "bad.sap").write_bytes(bytes(damaged))
    status, out, err = k7cat(tmp_path, "bad.sap")
    assert status == 1
    lines = err.splitlines()
    assert lines[0] == "k7cat: bad.sap: face 0, track 0, sector 6: the record says track 0, sector 7"
    assert lines[1].startswith("k7cat: bad.sap: face 0, track 0, sector 6: CRC 0x")
    assert lines[2].startswith("k7cat: bad.sap: face 0, track 20, sector 3: CRC 0x")
    assert out == "10 PRINT\n"


def test_single_density(tmp_path):
    face = dr.Face(40, 128)
    face.put(0, b"S", b"BAS", 0, 0xFF, b"\r\n" + b"10 PRINT\r\n" * 120, [38, 39])
    (tmp_path / "s.fd").write_bytes(dr.fd(face))
    status, out, _ = k7cat(tmp_path, "s.fd")
    assert (status, out) == (0, "10 PRINT\n" * 120)
    _, out, _ = k7cat(tmp_path, "-l", "s.fd")
    assert "s.fd, face 0: 40 tracks, single density, no name, 1 file, 76 blocks free (77216 bytes)" in out
    (tmp_path / "s.sap").write_bytes(dr.sap(face, tracks=40))
    assert k7cat(tmp_path, "s.sap")[:2] == (0, "10 PRINT\n" * 120)


def test_a_disk_is_told_by_its_bytes_under_any_name_and_on_standard_input(tmp_path):
    face = dr.Face()
    face.put(0, b"HELLO", b"BAS", 0, 0xFF, b"\r\n10 PRINT\r\n", [38])
    (tmp_path / "disk.img").write_bytes(dr.fd(face))
    assert k7cat(tmp_path, "disk.img")[:2] == (0, "10 PRINT\n")
    assert k7cat(tmp_path, input_bytes=dr.fd(face))[:2] == (0, "10 PRINT\n")
    (tmp_path / "archive").write_bytes(dr.sap(face))
    assert k7cat(tmp_path, "archive")[:2] == (0, "10 PRINT\n")
    # A size of a .fd without a DOS's track 20 is a tape, as before.
    (tmp_path / "zeros.k7").write_bytes(bytes(163840))
    status, _, err = k7cat(tmp_path, "zeros.k7")
    assert status == 2 and "cassette image" in err


@pytest.mark.parametrize("name, content, why", [
    ("short.fd", bytes(1000), "a .fd disk image has 81920, 163840, 327680 or 655360 bytes, and this one has 1000"),
    ("x.sap", b"\x01" + b"X" * 400, "does not start as a SAP archive does"),
    ("cut.sap", dr.sap(dr.Face())[:-10], "its last record is cut short: 252 of its 262 bytes"),
    ("few.sap", dr.sap(dr.Face(), tracks=80)[:66 + 262 * 16 * 30], "holds 480 sectors, and a SAP archive of a "
                                                                "double-density disk holds 40 or 80 tracks of 16"),
], ids=["short fd", "no sap header", "cut record", "30 tracks"])
def test_images_that_are_no_disk_are_refused(tmp_path, name, content, why):
    (tmp_path / name).write_bytes(content)
    status, out, err = k7cat(tmp_path, "-l", name)
    assert status == 2
    assert err.startswith(f"k7cat: {name}: {why}")


@pytest.fixture
def imgtool():
    # An independent writer of disks: required, as tools/install-deps.sh installs it.
    if shutil.which("imgtool") is None:
        pytest.fail("imgtool is not installed (Debian's mame-tools; tools/install-deps.sh)")
    return lambda *args, cwd: subprocess.run(["imgtool", *args], cwd=cwd, capture_output=True, check=True)


@pytest.mark.parametrize("container, tracks", [("thom_fd", "40"), ("thom_fd", "80"), ("thom_sap", "80")])
def test_disks_that_imgtool_writes(tmp_path, imgtool, container, tracks):
    name = "d." + container[5:]
    imgtool("create", container, name, f"--tracks={tracks}", cwd=tmp_path)
    (tmp_path / "h.bas").write_bytes(b"10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n")
    (tmp_path / "code.bin").write_bytes(b"\x00\x00\x03\x30\x00\x86\x41\x39\xff\x00\x00\x30\x00")
    imgtool("put", container, name, "h.bas", "H.BAS", "--ftype=B", "--format=A", cwd=tmp_path)
    imgtool("put", container, name, "code.bin", "CODE.BIN", "--ftype=M", "--format=B", cwd=tmp_path)
    status, out, err = k7cat(tmp_path, "-l", name)
    assert (status, err) == (0, "")
    rows = out.splitlines()
    # An archive of 80 tracks whose last 40 are blank is a 40-track disk.
    assert f"{name}, face 0: {'40' if container == 'thom_sap' else tracks} tracks, double density" in rows[1]
    assert rows[2].split()[:6] == ["H.BAS", "-", "BASIC", "text", "1", "30"]
    assert rows[3].split()[:9] == ["CODE.BIN", "-", "binary", "binary", "1", "13", "sound", "3000-3002", "exec"]
    assert k7cat(tmp_path, name)[1] == '10 PRINT "HELLO"\n20 GOTO 10\n'
    # What k7cat extracts, imgtool reads the same.
    k7cat(tmp_path, "-x", "-C", ".", name)
    imgtool("get", container, name, "CODE.BIN", "back.bin", cwd=tmp_path)
    assert (tmp_path / "CODE.BIN").read_bytes() == (tmp_path / "back.bin").read_bytes()
