"""k7cat on tokenized BASIC programs as the machines save them, written here by a writer of their own,
on accented letters, and on images read from standard input and pipes."""
import os
import pty
import subprocess

import pytest

from conftest import program, run
from k7_reference import file_image, prepared_text
from k7_tokenized_reference import (A, FUNCTIONS, QUESTION, STATEMENTS, F, K, Piece, Raw, T, listed, program as
                                    stored_program, stored_lines)

TOKENIZED = 0x00
SIZES = {"mo5": 254, "to7": 255}


def tokenized_image(machine, payload, name=b"PROG", block_size=None):
    return file_image(machine, name, payload, mode=TOKENIZED, block_size=block_size)


def k7cat(*args, cwd, input_bytes=None):
    return run("k7cat", *args, cwd=cwd, input_bytes=input_bytes)


def line_blocks(lines, block_size):
    """The data block (from 1) where each stored line starts."""
    blocks, offset = [], 3
    for number, pieces in lines:
        blocks.append(offset // block_size + 1)
        offset += 4 + sum(len(p.stored) for p in pieces) + 1
    return blocks


def every_code(dialect):
    """One line a keyword of the dialect, statements then functions, in code order."""
    codes = [(bytes([code]), name) for code, name in sorted(STATEMENTS[dialect].items())]
    codes += [(bytes([0xFF, code]), name) for code, name in sorted(FUNCTIONS[dialect].items())]
    return [(10 * (i + 1), [Piece(stored, name.encode())]) for i, (stored, name) in enumerate(codes)]


HELLO = [(10, [K("PRINT"), T('"HELLO"')]), (20, [K("GO"), K("TO"), T("10")])]

# Each program, listed the same on both machines unless it names one: its lines, what LIST shows.
PROGRAMS = {
    "hello": HELLO,
    "quotes and REM hold bytes that would be tokens": [
        (10, [K("PRINT"), T(b'"\x80\x8f\xab:\x8d\xff\x81"'), T(";"), K("ELSE")]),
        (20, [K("REM"), T(b" \x8f\xab\"\xff:\x8d END")]),
        (30, [K("'"), T(b" \x8c:\x8fX")]),
        (40, [K("DATA"), T(" 1,2,"), T('"A:B"')]),
    ],
    "ELSE and ' hide the colon stored before them": [
        (10, [K("IF"), T(" A"), K("="), T("1 "), K("THEN"), T(" 20 "), K("ELSE"), T(" 30 "), K("'"), T(" NOTE")]),
        (20, [T("A"), K("="), T("1"), T(":"), K("ELSE")]),  # a colon typed before ELSE stays
        (30, [T("X:Y"), T(":"), T(":"), K("'")]),
    ],
    "GOTO, GOSUB, GO TO, ? and the operators": [
        (10, [K("GO"), K("TO"), T(" 20")]),
        (20, [K("GO"), K("SUB"), T(" 30:"), K("GO"), T(" "), K("TO"), T(" 10")]),
        (30, [QUESTION(), T(' "X";'), F("CHR$"), T("(65)")]),
        (40, [K("IF"), T(" A"), K(">"), K("="), T("B "), K("AND"), T(" C"), K("<"), K("="), T("D "),
              K("THEN"), T(" "), K("RETURN")]),
    ],
    "lower case and accented letters": [
        (10, [T("a"), K("="), T("1:"), K("PRINT"), T('"'), A("é"), T("t"), A("é"), T(" "), A("à"), T(" "),
              A("ç"), T(" "), A("ô"), T(" "), A("ï"), T(" "), A("É"), T('"')]),
        (20, [K("REM"), T(" d"), A("é"), T("j"), A("à"), T(" "), Raw(b"\x16\x4b\x61", "a\u0327".encode())]),
        (30, [K("PRINT"), T('"'), Raw(b"\x16\x50\x41", b"\x16PA"), Raw(b"\x16\x42\x31", b"\x16B1"), T('"'),
              Raw(b"\x16\x42", b"\x16B")]),  # no accent, no letter, cut short: as they are
    ],
    "a line of 250 characters and line 63999": [
        (1, [K("PRINT"), T('"' + "A" * 243 + '"')]),  # 250 characters after the number
        (63999, [K("END")]),
    ],
    "every keyword of the MO5": every_code("mo5"),
    "every keyword of the TO7's BASIC 1.0": every_code("to7"),
    "every keyword of BASIC 128": every_code("basic128"),
}
MACHINES = {"every keyword of the MO5": ["mo5"], "every keyword of the TO7's BASIC 1.0": ["to7"],
            "every keyword of BASIC 128": ["to7"]}
CASES = [(name, machine, protected, block_size)
         for name in PROGRAMS for machine in MACHINES.get(name, ["mo5", "to7"])
         for protected in (False, True) for block_size in (None, 7)]


@pytest.mark.parametrize("name, machine, protected, block_size", CASES)
def test_a_program_is_listed_as_list_shows_it(tmp_path, name, machine, protected, block_size):
    lines = PROGRAMS[name]
    (tmp_path / "case.k7").write_bytes(tokenized_image(machine, stored_program(lines, protected), block_size=block_size))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.stderr.decode(), done.returncode) == ("", 0)
    assert done.stdout == listed(lines)


@pytest.mark.parametrize("machine", ["mo5", "to7"])
@pytest.mark.parametrize("size", [1 << 10, 4 << 10, 16 << 10, 32 << 10])
def test_programs_of_1_to_32_kb_over_many_blocks(tmp_path, machine, size):
    lines, total = [], 3
    while total < size:
        number = len(lines) * 10 + 10
        pieces = [K("PRINT"), T('"%s"' % ("LINE%d " % number * 6)), T(";"), F("STR$"), T("(%d)" % number)]
        lines.append((number, pieces))
        total += 4 + sum(len(p.stored) for p in pieces) + 1
    for block_size in (None, 1, 100):
        payload = stored_program(lines, protected=block_size == 100)
        (tmp_path / "case.k7").write_bytes(tokenized_image(machine, payload, block_size=block_size))
        done = k7cat("case.k7", cwd=tmp_path)
        assert (done.returncode, done.stderr, done.stdout) == (0, b"", listed(lines)), block_size


def damaged(lines, change, start=0x25A9):
    """The stored program of `lines`, with `change(bytes)` applied to its lines and end link."""
    body = bytearray(stored_lines(lines, start) + b"\x00\x00")
    change(body)
    return bytes([0xFF]) + len(body).to_bytes(2, "big") + bytes(body)


LINES = [(n, [K("PRINT"), T(" %d" % (n * 11))]) for n in range(10, 200, 10)]
BODY = stored_lines(LINES)
STARTS = [0]  # where each line starts among the stored lines
for _, pieces in LINES:
    STARTS.append(STARTS[-1] + 4 + sum(len(p.stored) for p in pieces) + 1)
BLOCK = 20  # the payload of each data block of these images


def block_of_line(index):
    return (3 + STARTS[index]) // BLOCK + 1


def last_block(payload):
    return (len(payload) - 1) // BLOCK + 1


def set_field(index, at, value):
    """Sets the link (`at` 0) or the number (`at` 2) of line `index`."""
    def change(body):
        body[STARTS[index] + at:STARTS[index] + at + 2] = value.to_bytes(2, "big")
    return change


def cut_at(offset):
    return lambda body: body.__delitem__(slice(offset, None))


def chain_cases():
    """(name, payload, what is listed, fault lines without the image's name, notes)"""
    text = listed(LINES)
    first = lambda count: b"".join(text.splitlines(keepends=True)[:count])
    link = lambda index: int.from_bytes(BODY[STARTS[index]:STARTS[index] + 2], "big")
    # Each link is checked against the one before only: the line after a wrong one is told too.
    yield "a link that does not follow", damaged(LINES, set_field(5, 0, 0x1234)), text, [
        f"block {block_of_line(5)} of PROG.BAS, line 60: link 0x1234, where the link before gives 0x{link(5):04X}",
        f"block {block_of_line(6)} of PROG.BAS, line 70: link 0x{link(6):04X}, where the link before gives "
        f"0x{(0x1234 + link(6) - link(5)) % 65536:04X}"], []
    yield "links from another address", damaged(LINES, lambda body: None, start=0x4000), text, [], []
    yield "a line number that does not rise", damaged(LINES, set_field(7, 2, 30)), text.replace(b"\n80 ", b"\n30 "), [
        f"block {block_of_line(7)} of PROG.BAS, line 30: comes after line 70: the numbers do not rise"], []
    without_00 = damaged(LINES, cut_at(STARTS[5] - 1))
    yield "a line without its 00", without_00, text[:text.index(b"60 ")], [
        f"block {block_of_line(4)} of PROG.BAS, line 50: the program ends inside this line, before its 00"], []
    no_end = damaged(LINES, cut_at(STARTS[-1]))
    yield "no end link", no_end, text, [
        f"block {last_block(no_end)} of PROG.BAS, line 190: no end link (00 00) after this line"], []
    no_number = damaged(LINES, cut_at(STARTS[3] + 2))
    yield "cut before a line's number", no_number, first(3), [
        f"block {last_block(no_number)} of PROG.BAS, line 30: the program ends inside the next line, before its number"], []
    yield "17 bytes after the end link", damaged(LINES, lambda body: body.extend(b"X" * 17)), text, [], [
        "PROG.BAS: 17 bytes after the end link, not listed"]
    yield "16 bytes after the end link", damaged(LINES, lambda body: body.extend(b"X" * 16)), text, [], []
    yield "no marker", b"\x41" + damaged(LINES, lambda body: None)[1:], text, [
        "block 1 of PROG.BAS: the program starts with 0x41, 0xFF (0xFE when protected) expected"], []
    unknown = [(10, [Raw(b"\xe0\xff\xc5 \xd6\xe0", b"{E0}{FF C5} {D6}{E0}")]), (20, [Raw(b"\xff", b"{FF}")])]
    yield "codes that no table holds", stored_program(unknown), listed(unknown), [], [
        "PROG.BAS: codes that are no keyword of the MO5's BASIC 1.0, written as they are: {D6} {E0} {FF} {FF C5}"]
    yield "an empty file", b"", b"", ["block 1 of PROG.BAS: the program holds no byte, not even its 0xFF marker"], []


CHAIN = {case[0]: case[1:] for case in chain_cases()}


@pytest.mark.parametrize("name", CHAIN)
def test_a_damaged_program_says_where_and_lists_every_line_it_can(tmp_path, name):
    payload, text, faults, notes = CHAIN[name]
    (tmp_path / "case.k7").write_bytes(tokenized_image("mo5", payload, block_size=BLOCK))
    done = k7cat("case.k7", cwd=tmp_path)
    assert done.stdout == text
    assert done.stderr.decode() == "".join(f"k7cat: case.k7: {line}\n" for line in faults + notes)
    assert done.returncode == (1 if faults else 0)
    listing = k7cat("--list", "case.k7", cwd=tmp_path)
    assert listing.stdout.decode().splitlines()[1].endswith(
        f"{len(faults)} fault{'s' if len(faults) > 1 else ''}" if faults else "sound")
    assert listing.stderr.decode() == "".join(f"k7cat: case.k7: {line}\n" for line in faults), "no notes in a list"


def test_the_list_names_the_mode_and_basic_128_and_counts_program_faults(tmp_path):
    basic128 = [(10, [K("CIRCLE"), T("(10,10),5")])]
    image = (tokenized_image("to7", stored_program(HELLO), name=b"PLAIN") +
             tokenized_image("to7", stored_program(HELLO, protected=True), name=b"SECRET") +
             tokenized_image("to7", stored_program(basic128), name=b"NEW") +
             tokenized_image("to7", damaged(LINES, set_field(5, 0, 0x1234)), name=b"BROKEN") +
             file_image("to7", b"TEXT", prepared_text(b"10 PRINT\r\n")))
    (tmp_path / "case.k7").write_bytes(image)
    done = k7cat("-l", "case.k7", cwd=tmp_path)
    sizes = [len(stored_program(HELLO)), len(stored_program(HELLO)), len(stored_program(basic128)),
             len(damaged(LINES, set_field(5, 0, 0x1234))), len(prepared_text(b"10 PRINT\r\n"))]
    assert done.stdout.decode() == (
        "NAME          MACHINE  TYPE     MODE       BLOCKS       BYTES  STATUS\n"
        f"PLAIN.BAS     TO7      BASIC    tokenized       1 {sizes[0]:11}  sound\n"
        f"SECRET.BAS    TO7      BASIC    protected       1 {sizes[1]:11}  sound\n"
        f"NEW.BAS       TO7      BASIC128 tokenized       1 {sizes[2]:11}  sound\n"
        f"BROKEN.BAS    TO7      BASIC    tokenized       1 {sizes[3]:11}  2 faults\n"
        f"TEXT.BAS      TO7      BASIC    text            1 {sizes[4]:11}  sound\n")
    assert done.returncode == 1


def test_basic_forces_the_to7_table_where_basic_1_and_128_differ(tmp_path):
    # AF and B0 are WHILE and WEND in BASIC 1.0, INTERVAL and KEY in BASIC 128: no program tells.
    lines = [(10, [Raw(b"\xaf", b"")]), (20, [Raw(b"\xb0", b"")])]
    (tmp_path / "old.k7").write_bytes(tokenized_image("to7", stored_program(lines)))
    (tmp_path / "new.k7").write_bytes(tokenized_image("to7", stored_program(lines + [(30, [K("CIRCLE")])])))
    for args, old, new in (([], b"10 WHILE\n20 WEND\n", b"10 INTERVAL\n20 KEY\n30 CIRCLE\n"),
                           (["--basic=128"], b"10 INTERVAL\n20 KEY\n", b"10 INTERVAL\n20 KEY\n30 CIRCLE\n"),
                           (["--basic", "1"], b"10 WHILE\n20 WEND\n", b"10 WHILE\n20 WEND\n30 {E7}\n")):
        done = k7cat(*args, "old.k7", "new.k7", cwd=tmp_path)
        assert done.stdout == old + new, args
        assert done.returncode == 0
    listed_128 = k7cat("-l", "--basic=128", "old.k7", cwd=tmp_path).stdout.decode()
    assert "BASIC128" in listed_128


def basic128_program(lines, protected=False, wrong_length_at=None):
    """A tokenized file's payload as BASIC 128 saves it: each link is its line's length (line
    `wrong_length_at`, counted from 0, one byte more)."""
    body = bytearray()
    for index, (number, pieces) in enumerate(lines):
        text = b"".join(p.stored for p in pieces)
        length = 4 + len(text) + 1 + (index == wrong_length_at)
        body += length.to_bytes(2, "big") + number.to_bytes(2, "big") + text + b"\x00"
    return stored_program([], protected, body=bytes(body))


# Seven lines as saved on the cartridge, with BASIC 128's own codes.
BASIC128_LINES = [
    (10, [K("CIRCLE"), T("(100,100),50")]),
    (20, [T("A$"), K("="), F("STRING$"), T('(5,"*")')]),
    (30, [T("B"), K("="), F("MAX("), T("1,2)")]),
    (40, [K("SWAP"), T(" A,B")]),
    (50, [K("DO")]),
    (60, [K("LOOP")]),
    (70, [K("IF"), T(" A "), K("THEN"), T(" B"), K("="), T("1 "), K("ELSE"), T(" "), K("REM"), T(" X")]),
]


def test_basic_128_stores_each_line_s_length_in_its_link():
    assert basic128_program(BASIC128_LINES)[3:21] == bytes.fromhex("0012000AE728313030 2C313030292C353000")


@pytest.mark.parametrize("protected", [False, True])
@pytest.mark.parametrize("block_size", [None, 7])
def test_a_basic_128_program_on_a_to7_tape_lists_in_basic_128(tmp_path, protected, block_size):
    payload = basic128_program(BASIC128_LINES, protected)
    (tmp_path / "case.k7").write_bytes(tokenized_image("to7", payload, block_size=block_size))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr.decode(), done.stdout) == (0, "", listed(BASIC128_LINES))
    row = k7cat("--list", "case.k7", cwd=tmp_path).stdout.decode().splitlines()[1].split()
    assert (row[2], row[3], row[-1]) == ("BASIC128", "protected" if protected else "tokenized", "sound")


def test_a_basic_128_program_on_an_mo5_tape_lists_with_the_mo5_table(tmp_path):
    lines = [(10, [K("CIRCLE"), T("(100,100),50")]), (20, [K("PRINT")])]
    (tmp_path / "case.k7").write_bytes(tokenized_image("mo5", basic128_program(lines, protected=True)))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (0, b"10 {E7}(100,100),50\n20 PRINT\n")
    assert done.stderr.decode() == (
        "k7cat: case.k7: PROG.BAS: codes that are no keyword of the MO5's BASIC 1.0, written as they are: {E7}\n")
    row = k7cat("--list", "case.k7", cwd=tmp_path).stdout.decode().splitlines()[1].split()
    assert (row[1], row[2], row[-1]) == ("MO5", "BASIC", "sound")


@pytest.mark.parametrize("machine", ["mo5", "to7"])
def test_a_wrong_length_in_a_basic_128_program_is_a_fault_and_every_line_is_listed(tmp_path, machine):
    lines = [(10, [K("PRINT"), T(" 1")]), (20, [K("PRINT"), T(" 22")]), (30, [K("END")])]
    (tmp_path / "case.k7").write_bytes(tokenized_image(machine, basic128_program(lines, wrong_length_at=1)))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (1, listed(lines))
    assert done.stderr.decode() == (
        "k7cat: case.k7: block 1 of PROG.BAS, line 20: link 0x000A, where the line's length gives 0x0009\n")
    row = k7cat("--list", "case.k7", cwd=tmp_path).stdout.decode().splitlines()[1]
    assert row.endswith("1 fault")
    assert ("BASIC128" in row) == (machine == "to7")


def test_basic_forces_the_table_of_a_basic_128_program_and_its_lengths_are_still_checked(tmp_path):
    lines = [(10, [K("CIRCLE")]), (20, [K("PRINT")])]
    (tmp_path / "case.k7").write_bytes(tokenized_image("to7", basic128_program(lines)))
    done = k7cat("--basic=1", "case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (0, b"10 {E7}\n20 PRINT\n")
    assert "link" not in done.stderr.decode()


@pytest.mark.parametrize("args, message", [
    (["--basic=128", "mo5.k7"], "k7cat: mo5.k7: --basic is for TO7 images, and this is an MO5 image\n"),
    (["--basic=2", "mo5.k7"], "k7cat: unknown BASIC '2' (1 or 128)\nTry 'k7cat --help' for more information.\n"),
    (["-mmo5", "--basic=1", "mo5.k7"],
     "k7cat: --basic is for TO7 images: the MO5 has one BASIC\nTry 'k7cat --help' for more information.\n"),
])
def test_basic_on_an_mo5_image_or_of_another_value_is_a_usage_error(tmp_path, args, message):
    (tmp_path / "mo5.k7").write_bytes(tokenized_image("mo5", stored_program(HELLO)))
    done = k7cat(*args, cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr.decode()) == (2, b"", message)


def test_raw_gives_the_stored_bytes_of_a_tokenized_program(tmp_path):
    payload = stored_program(HELLO, protected=True)
    (tmp_path / "case.k7").write_bytes(tokenized_image("to7", payload, block_size=5))
    done = k7cat("--raw", "case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, payload, b"")


@pytest.mark.parametrize("block_size", [1, 2, 3, 254])
def test_accented_letters_of_a_text_listing_are_written_in_utf8_across_blocks(tmp_path, block_size):
    text = prepared_text(b"10 PRINT\"\x16\x42e\x16\x41a\x16\x4bc\x16\x43o\x16\x48i \x16\x99A \x16\x42\r\r"
                         b"20 REM \x16\x48\xe9 \x16\r30 END \x16\x42")
    expected = "10 PRINT\"éàçôï ".encode() + b"\x16\x99A \x16B\n20 REM \x16H\xe9 \x16\n30 END \x16B\n"
    (tmp_path / "case.k7").write_bytes(file_image("mo5", b"TEXT", text, block_size=block_size))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr, done.stdout) == (0, b"", expected)
    raw = k7cat("--raw", "case.k7", cwd=tmp_path)
    assert raw.stdout == text, "--raw leaves the bytes as they are"


def test_a_program_written_as_list_writes_it_lists_as_its_text_conversion(tmp_path):
    # The program as LIST writes it, converted by bandrel_* (text mode) and read back, gives what
    # the same program gives from its tokenized file.
    lines = PROGRAMS["GOTO, GOSUB, GO TO, ? and the operators"] + [
        (50, [K("FOR"), T(" I"), K("="), T("1 "), K("TO"), T(" 10 "), K("STEP"), T(" 2:"), K("NEXT"), T(" I")]),
        (60, [K("IF"), T(" X "), K("THEN"), T(" 10 "), K("ELSE"), T(" 20 "), K("'"), T(" DONE")]),
        (70, [K("REM"), T(" GOTO IS NOT A KEYWORD HERE")]),
        (80, [K("DIM"), T(" A$(10):"), K("PRINT"), T(" "), F("LEFT$"), T('(A$,2);'), F("INT"), T("(3.5)")]),
    ]
    listing = listed(lines, b"\r\n")
    (tmp_path / "round.txt").write_bytes(listing)
    for machine in ("mo5", "to7"):
        assert run(f"bandrel_{machine}", "round.txt", cwd=tmp_path).returncode == 0
        from_text = k7cat(f"ROUND_{machine.upper()}.K7", cwd=tmp_path)
        (tmp_path / "tokenized.k7").write_bytes(tokenized_image(machine, stored_program(lines)))
        from_tokens = k7cat("tokenized.k7", cwd=tmp_path)
        assert (from_tokens.returncode, from_tokens.stderr) == (0, b"")
        assert from_tokens.stdout == from_text.stdout == listed(lines)


# Standard input and pipes: read like files, as cat reads them.
@pytest.fixture
def hello_image(tmp_path):
    image = tokenized_image("mo5", stored_program(HELLO))
    (tmp_path / "hello.k7").write_bytes(image)
    return image


def test_standard_input_is_read_with_no_image_or_with_a_dash(tmp_path, hello_image):
    for args in ([], ["-"]):
        done = k7cat(*args, cwd=tmp_path, input_bytes=hello_image)
        assert (done.returncode, done.stderr, done.stdout) == (0, b"", listed(HELLO)), args
    listing = k7cat("-l", "hello.k7", "-", cwd=tmp_path, input_bytes=hello_image).stdout.decode()
    assert listing.count("PROG.BAS") == 2 and "\n-:\n" in listing
    faulty = k7cat("-", cwd=tmp_path, input_bytes=tokenized_image("mo5", damaged(LINES, set_field(5, 0, 0x1234))))
    assert faulty.returncode == 1
    assert faulty.stderr.startswith(b"k7cat: -: block 1 of PROG.BAS, line 60: link 0x1234")
    empty = k7cat(cwd=tmp_path, input_bytes=b"")
    assert (empty.returncode, empty.stderr) == (2, b"k7cat: -: the image is empty\n")


def test_a_large_image_from_a_pipe_reads_whole(tmp_path):
    # More than the walk's window: what finding the start read is given again, then the rest.
    lines = [(n, [K("PRINT"), T('"%s"' % ("X" * 200))]) for n in range(1, 180)]
    image = b"".join(tokenized_image("to7", stored_program(lines), name=b"P%d" % i) for i in range(20))
    assert len(image) > 1 << 19
    done = k7cat(cwd=tmp_path, input_bytes=image)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == listed(lines) * 20


def test_a_stream_whose_first_block_lies_past_the_window_is_refused_plainly(tmp_path, hello_image):
    # Finding the start read further than the window keeps, and a pipe cannot start again; a file can.
    (tmp_path / "far.k7").write_bytes(b"N" * 300000 + hello_image)
    piped = k7cat(cwd=tmp_path, input_bytes=(tmp_path / "far.k7").read_bytes())
    assert (piped.returncode, piped.stdout) == (2, b"")
    assert piped.stderr == (b"k7cat: -: its first block lies too far into a stream that cannot be read again: "
                            b"read it from a file\n")
    assert k7cat("far.k7", cwd=tmp_path).stdout == listed(HELLO)


def test_a_fifo_and_a_process_substitution_are_read_like_files(tmp_path, hello_image):
    os.mkfifo(tmp_path / "fifo.k7")
    reader = subprocess.Popen([program("k7cat"), "fifo.k7"], cwd=tmp_path, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    with open(tmp_path / "fifo.k7", "wb") as fifo:  # k7cat waits for this writer
        fifo.write(hello_image)
    out, err = reader.communicate(timeout=60)
    assert (reader.returncode, err, out) == (0, b"", listed(HELLO))
    done = subprocess.run(["bash", "-c", f"'{program('k7cat')}' <(cat hello.k7)"], cwd=tmp_path,
                          capture_output=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, listed(HELLO))


@pytest.mark.skipif(not os.path.exists("/dev/zero"), reason="no /dev/zero here")
def test_folders_and_devices_are_refused(tmp_path):
    (tmp_path / "folder").mkdir()
    done = k7cat("folder", "/dev/zero", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == ("k7cat: folder: is a folder, not an image\n"
                                    "k7cat: /dev/zero: is not a file or a pipe\n")


def test_with_no_image_a_terminal_is_refused_as_before(tmp_path):
    controller, terminal = pty.openpty()
    try:
        done = subprocess.run([program("k7cat")], cwd=tmp_path, stdin=terminal, capture_output=True, timeout=60)
    finally:
        os.close(controller)
        os.close(terminal)
    assert (done.returncode, done.stdout, done.stderr) == (
        2, b"", b"k7cat: no image named\nTry 'k7cat --help' for more information.\n")
