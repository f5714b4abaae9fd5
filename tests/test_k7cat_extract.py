"""k7cat on a game's tape as people find them: a BASIC loader, machine code mapped in --list, files
taken off the tape with -x, and the faults of blocks no ROM loads told in runs."""
import os
import re

import pytest

import k7_reference
import k7_tokenized_reference as tokenized
from conftest import run
from k7_sound_reference import write_wav

BASIC, DATA, CODE = 0x00, 0x01, 0x02
TEXT, BINARY = 0xFF, 0x00
SIZES = {"mo5": 254, "to7": 255}
LOADER = b'10 CLEAR ,&H2FFF\r\n20 LOADM"",,R\r\n'
# SAVEM "M",&H3000,&H3005,&H3000 on the MO5.
SAVEM = bytes.fromhex("0000063000011223344556FF00003000")


def block_of(machine):
    return k7_reference.mo5_block if machine == "mo5" else k7_reference.to7_block


def file_of(machine, name, extension, payload, file_type, mode, block_size=None):
    """One file as the machine saves it: header with these fields, data blocks, end block."""
    block, size = block_of(machine), block_size or SIZES[machine]
    header = name.ljust(8)[:8] + extension.ljust(3)[:3] + bytes([file_type, mode, mode])
    if machine == "to7":
        header += bytes(6)
    data = b"".join(block(0x01, payload[i:i + size]) for i in range(0, len(payload), size))
    return block(0x00, header) + data + block(0xFF, b"")


def code(*records, exec_address=0x3000, after=b""):
    """A machine-code payload: records (load address, bytes), the end record, `after`."""
    out = b"".join(b"\x00" + len(data).to_bytes(2, "big") + load.to_bytes(2, "big") + data for load, data in records)
    return out + b"\xff\x00\x00" + exec_address.to_bytes(2, "big") + after


def k7cat(*args, cwd, input_bytes=None):
    return run("k7cat", *args, cwd=cwd, input_bytes=input_bytes)


def game(machine):
    """A game's tape: a BASIC loader, its machine code, a screen loaded into video memory with no
    exec address, a tokenized program and a data file."""
    program = tokenized.program([(10, [tokenized.K("PRINT"), tokenized.T('"HI"')])])
    return (k7_reference.image(machine, b"LOADER", LOADER) +
            file_of(machine, b"GAME", b"BIN", code((0x3000, bytes(300)), (0x2000, b"\x12\x34")), CODE, BINARY) +
            file_of(machine, b"SCREEN", b"BIN", code((0x0000, bytes(40)), exec_address=0), CODE, BINARY) +
            file_of(machine, b"HI", b"BAS", program, BASIC, BINARY) +
            file_of(machine, b"SCORES", b"DAT", b"1,2,3\r4,5,6\r", DATA, TEXT))


def files_in(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


# --- the machine-code map in --list ---------------------------------------------------------------

@pytest.mark.parametrize("machine", ["mo5", "to7"])
def test_the_list_maps_a_games_machine_code(tmp_path, machine):
    (tmp_path / "game.k7").write_bytes(game(machine))
    done = k7cat("-l", "game.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    m = machine.upper()
    assert done.stdout.decode().splitlines()[1:] == [
        f"LOADER.BAS    {m}      BASIC    text            1          32  sound",
        f"GAME.BIN      {m}      binary   binary          2         317  sound      "
        "3000-312B 2000-2001 exec 3000",
        f"SCREEN.BIN    {m}      binary   binary          1          50  sound      0000-0027 exec 0000",
        f"HI.BAS        {m}      BASIC    tokenized       1          15  sound",
        f"SCORES.DAT    {m}      data     text            1          12  sound",
    ]


def map_row(tmp_path, payload, block_size=None):
    image = file_of("mo5", b"M", b"BIN", payload, CODE, BINARY, block_size)
    (tmp_path / "m.k7").write_bytes(image)
    done = k7cat("-l", "m.k7", cwd=tmp_path)
    row = done.stdout.decode().splitlines()[1]
    return row[row.index("  ", 60):].strip(), done


@pytest.mark.parametrize("payload, status, shown", [
    (SAVEM, "sound", "3000-3005 exec 3000"),
    # In the payload's order, never sorted; a record of no bytes; a record off the top of memory.
    (code((0xA000, b"\x01"), (0x1C00, b"\x02\x03"), (0x5000, b""), exec_address=0), "sound",
     "A000-A000 1C00-1C01 5000+0 exec 0000"),
    (code(*[(0x4000 + 0x100 * n, b"\xAA" * 4) for n in range(7)], exec_address=0x4000), "sound",
     "4000-4003 4100-4103 4200-4203 4300-4303 +3 more exec 4000"),
    (code((0x3000, b"\x01\x02")) + b"\x00\x00\x00", "sound", "3000-3001 exec 3000"),
    # What could be read, faults and all.
    (SAVEM[:9], "1 fault", "3000-3005 no exec"),
    (SAVEM[:13], "1 fault", "3000-3005 no exec"),
    (SAVEM[:11], "1 fault", "3000-3005 no exec"),
    (b"\x00\x00\x01\x30", "1 fault", "no exec"),
    (b"", "1 fault", "no exec"),
    (SAVEM[:11] + b"\x42\x00", "1 fault", "3000-3005 no exec"),
])
def test_the_map_shows_what_loadm_would_load(tmp_path, payload, status, shown):
    row, done = map_row(tmp_path, payload)
    assert row == f"{status:9}  {shown}"
    assert done.returncode == (0 if status == "sound" else 1)


@pytest.mark.parametrize("payload, line", [
    (SAVEM[:9], "block 1 of M.BIN: record 1 (3000-3005) runs past the payload: 4 of its 6 bytes, and no end record"),
    (SAVEM[:13], "block 1 of M.BIN: the payload ends inside the end record: no exec address"),
    (b"\x00\x00\x01\x30", "block 1 of M.BIN: the payload ends inside the length and load address of record 1: "
                          "no end record"),
    (SAVEM[:11], "block 1 of M.BIN: no end record (FF 00 00, exec address) after record 1"),
    (b"", "M.BIN: no record and no end record (FF 00 00, exec address)"),  # no data block
    (SAVEM[:11] + b"\x42\x00", "block 1 of M.BIN: byte 0x42 at byte 11 of the payload, where a record (0x00) or "
                               "the end record (0xFF) starts: no end record"),
])
def test_a_map_fault_is_one_line(tmp_path, payload, line):
    _, done = map_row(tmp_path, payload)
    assert done.stderr.decode() == f"k7cat: m.k7: {line}\n"
    text = k7cat("m.k7", cwd=tmp_path)
    assert text.returncode == 1, "a fault without --list too"
    assert f"k7cat: m.k7: {line}\n" in text.stderr.decode()
    assert b"not written as text" in text.stderr


def test_the_fault_names_the_block_where_the_records_end(tmp_path):
    payload = code((0x3000, bytes(50)))  # its end record at byte 55, in block 3 of 20-byte blocks
    _, done = map_row(tmp_path, payload[:55] + b"\x07" + payload[56:], block_size=20)
    assert done.stderr.decode().startswith("k7cat: m.k7: block 3 of M.BIN: byte 0x07 at byte 55")


def test_bytes_after_the_end_record_are_a_note(tmp_path):
    _, done = map_row(tmp_path, SAVEM + b"\x01\x02\x03")
    assert done.returncode == 0
    assert done.stderr.decode() == "k7cat: m.k7: M.BIN: 3 bytes after the end record, which LOADM does not read\n"


# --- extraction ---------------------------------------------------------------------------------

@pytest.mark.parametrize("machine", ["mo5", "to7"])
def test_x_takes_every_file_off_a_game_tape(tmp_path, machine):
    (tmp_path / "game.k7").write_bytes(game(machine))
    done = k7cat("-x", "game.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    files = files_in(tmp_path)
    assert sorted(files) == ["GAME.BIN", "HI.BAS", "LOADER.BAS", "SCORES.DAT", "SCREEN.BIN", "game.k7"]
    assert files["LOADER.BAS"] == b'10 CLEAR ,&H2FFF\n20 LOADM"",,R\n', "LF line ends on every system"
    assert files["HI.BAS"] == b'10 PRINT"HI"\n'
    assert files["GAME.BIN"] == code((0x3000, bytes(300)), (0x2000, b"\x12\x34"))
    assert files["SCREEN.BIN"] == code((0x0000, bytes(40)), exec_address=0)
    assert files["SCORES.DAT"] == b"1,2,3\r4,5,6\r", "data as its payload, CRs and all"


@pytest.mark.parametrize("machine", ["mo5", "to7"])
@pytest.mark.parametrize("block_size", [None, 7])
def test_an_extracted_listing_is_the_text_k7cat_writes(tmp_path, machine, block_size):
    # Accented letters (0x16, accent, letter) that blocks of 7 bytes cut, and a 0x16 no letter follows.
    text = k7_reference.prepared_text(b'10 PRINT "\x16\x42e\x16\x41a"\r\n20 REM \x16\x16\x43o\x16\r\n')
    program = tokenized.program([(10, [tokenized.K("PRINT"), tokenized.T('"\x16\x42e"')])])
    image = (file_of(machine, b"TEXT", b"BAS", text, BASIC, TEXT, block_size) +
             file_of(machine, b"TOKENS", b"BAS", program, BASIC, BINARY, block_size))
    (tmp_path / "t.k7").write_bytes(image)
    listed = k7cat("t.k7", cwd=tmp_path)
    assert listed.returncode == 0
    (tmp_path / "x").mkdir()
    done = k7cat("-x", "-C", "x", "t.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", listed.stderr)
    files = files_in(tmp_path / "x")
    assert files["TEXT.BAS"] + files["TOKENS.BAS"] == listed.stdout
    assert "é".encode() in files["TEXT.BAS"] and "é".encode() in files["TOKENS.BAS"]


NAMES = [
    # name field, extension field, file name
    (b"EVA", b"BAS", "EVA.BAS"),
    (b"NOEXT", b"", "NOEXT"),
    (b"", b"BIN", "NONAME.BIN"),
    (b"  MID  ", b" B ", "MID.B"),
    (b"A/B\\C:D", b"*?|", "A_B_C_D.___"),
    (b'"<>', b"", "___"),
    (b"X\x01\x1fY\x7f", b"\x09", "X__Y_._"),
    (b"DOTS..", b"", "DOTS__"),
    (b".", b"", "_"),
    (b"..", b"", "__"),
    (b"A.", b"B..", "A..B__"),
    (b"CON", b"BAS", "CON_.BAS"),
    (b"nul", b"", "nul_"),
    (b"Com1", b"TXT", "Com1_.TXT"),
    (b"LPT9", b"", "LPT9_"),
    (b"COM0", b"", "COM0"),
    (b"CONSOLE", b"", "CONSOLE"),
    (b"AUX.X", b"BAS", "AUX_.X.BAS"),
    (b"\xc9T\xc9", b"BAS", "ÉTÉ.BAS"),
]


def test_x_names_each_file_safely_on_every_system(tmp_path):
    tape = b"".join(file_of("mo5", name, extension, b"%d" % n, DATA, BINARY)
                    for n, (name, extension, _) in enumerate(NAMES))
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "names.k7").write_bytes(tape)
    out = tmp_path / "out"
    out.mkdir()
    done = k7cat("-x", "-C", "out/", "in/names.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    assert files_in(out) == {file: b"%d" % n for n, (_, _, file) in enumerate(NAMES)}


@pytest.mark.parametrize("machine", ["mo5", "to7"])
@pytest.mark.parametrize("header, file", [(b"AB CD", "AB CD"), (b"GAMEDATABI", "GAMEDATA.BI")])
def test_a_short_header_names_its_file_from_the_bytes_it_holds(tmp_path, machine, header, file):
    block = block_of(machine)
    (tmp_path / "t.k7").write_bytes(block(0x00, header) + block(0x01, b"\x00\x01") + block(0xFF, b""))
    done = k7cat("-x", "t.k7", cwd=tmp_path)
    assert done.returncode == 1  # the header's length is a fault
    assert sorted(files_in(tmp_path)) == sorted([file, "t.k7"])


@pytest.mark.parametrize("folder, shown", [("out", "out/"), ("out/", "out/"), ("out//", "out//"),
                                           ("back\\", "back\\/")])  # a backslash is a name's on Linux
def test_x_writes_into_the_folder_of_c(tmp_path, folder, shown):
    (tmp_path / folder).mkdir(exist_ok=True)
    (tmp_path / "t.k7").write_bytes(file_of("mo5", b"A", b"DAT", b"1", DATA, BINARY))
    assert k7cat("-x", "-C", folder, "t.k7", cwd=tmp_path).returncode == 0
    assert files_in(tmp_path / folder) == {"A.DAT": b"1"}
    again = k7cat("-x", "-C", folder, "t.k7", cwd=tmp_path)
    assert again.stderr.decode() == f"k7cat: t.k7: {shown}A.DAT exists: it is kept (-f replaces it)\n"


def test_a_name_met_again_in_a_run_takes_a_number_whatever_its_case(tmp_path):
    one = (file_of("to7", b"GAME", b"BIN", SAVEM, CODE, BINARY) + file_of("to7", b"game", b"bin", b"2", DATA, BINARY) +
           file_of("to7", b"GAME-2", b"BIN", b"3", DATA, BINARY) + file_of("to7", b"\xe9t\xe9", b"", b"4", DATA, BINARY) +
           file_of("to7", b"\xc9T\xc9", b"", b"5", DATA, BINARY))
    (tmp_path / "one.k7").write_bytes(one)
    (tmp_path / "two.k7").write_bytes(file_of("to7", b"Game", b"Bin", b"6", DATA, BINARY))
    done = k7cat("-x", "one.k7", "two.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    files = files_in(tmp_path)
    del files["one.k7"], files["two.k7"]
    assert files == {"GAME.BIN": SAVEM, "game-2.bin": b"2", "GAME-2-2.BIN": b"3", "été": b"4", "ÉTÉ-2": b"5",
                     "Game-3.Bin": b"6"}


def test_a_header_without_data_gives_an_empty_file_and_headerless_blocks_are_reported(tmp_path):
    stray = k7_reference.mo5_block(0x01, b"LOADED BY THE LOADER")
    image = file_of("mo5", b"EMPTY", b"DAT", b"", DATA, BINARY) + stray * 2
    (tmp_path / "t.k7").write_bytes(image)
    done = k7cat("-x", "t.k7", cwd=tmp_path)
    assert done.returncode == 1
    assert files_in(tmp_path) == {"EMPTY.DAT": b"", "t.k7": image}
    assert "k7cat: t.k7: 2 data blocks without a header: not extracted (--raw writes their bytes)\n" in \
        done.stderr.decode()


def test_an_existing_file_is_kept_unless_forced(tmp_path):
    (tmp_path / "game.k7").write_bytes(game("mo5"))
    (tmp_path / "GAME.BIN").write_bytes(b"mine")
    kept = k7cat("-x", "game.k7", cwd=tmp_path)
    assert kept.returncode == 2
    assert kept.stderr.decode() == "k7cat: game.k7: GAME.BIN exists: it is kept (-f replaces it)\n"
    assert (tmp_path / "GAME.BIN").read_bytes() == b"mine"
    assert (tmp_path / "SCREEN.BIN").exists() and (tmp_path / "LOADER.BAS").exists(), "the others are written"
    forced = k7cat("-x", "-f", "game.k7", cwd=tmp_path)
    assert (forced.returncode, forced.stderr) == (0, b"")
    assert (tmp_path / "GAME.BIN").read_bytes() == code((0x3000, bytes(300)), (0x2000, b"\x12\x34"))
    assert not [p for p in tmp_path.iterdir() if p.name.endswith(".tmp")]


def test_the_image_itself_is_never_written_over(tmp_path):
    image = file_of("mo5", b"TAPE", b"", SAVEM, CODE, BINARY)
    (tmp_path / "TAPE").write_bytes(image)
    done = k7cat("-xf", "TAPE", cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.decode() == "k7cat: TAPE: TAPE is the image itself: it is not written over\n"
    assert (tmp_path / "TAPE").read_bytes() == image


def test_a_faulty_file_is_written_with_what_could_be_read(tmp_path):
    image = bytearray(file_of("mo5", b"GAME", b"BIN", SAVEM, CODE, BINARY))
    image[-25] ^= 0x40  # a byte of the data block: its checksum no longer holds
    (tmp_path / "bad.k7").write_bytes(image)
    done = k7cat("-x", "bad.k7", cwd=tmp_path)
    assert done.returncode == 1
    assert b"checksum" in done.stderr
    written = (tmp_path / "GAME.BIN").read_bytes()
    assert len(written) == len(SAVEM) and written != SAVEM


def test_an_unwritable_folder_gives_one_line_per_file_and_status_2(another_user):
    folder = another_user.folder
    (folder / "game.k7").write_bytes(game("to7"))
    out = folder / "out"
    out.mkdir()
    os.chmod(out, 0o555)
    done = another_user.run("k7cat", "-x", "-C", "out", "game.k7", cwd=folder)
    assert (done.returncode, done.stdout) == (2, b"")
    lines = done.stderr.decode().splitlines()
    assert [re.sub(r": [^:]*$", "", line) for line in lines] == [
        f"k7cat: game.k7: cannot write out/{name}" for name in
        ("LOADER.BAS", "GAME.BIN", "SCREEN.BIN", "HI.BAS", "SCORES.DAT")]
    assert list(out.iterdir()) == []


def test_a_full_disk_loses_one_file_not_the_others(small_disk, tmp_path):
    big = code((0x0000, bytes(0xFFF0)), (0x0000, bytes(0xFFF0)))
    image = file_of("mo5", b"BIG", b"BIN", big, CODE, BINARY) + file_of("mo5", b"SMALL", b"BIN", SAVEM, CODE, BINARY)
    (tmp_path / "t.k7").write_bytes(image)
    done = k7cat("-x", "-C", str(small_disk), "t.k7", cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr.decode() == f"k7cat: t.k7: cannot write {small_disk}/BIG.BIN: No space left on device\n"
    assert files_in(small_disk) == {"SMALL.BIN": SAVEM}, "nothing half-written, no temporary file left"


def test_x_reads_standard_input_and_recordings(tmp_path):
    image = game("mo5")
    (tmp_path / "piped").mkdir()
    piped = k7cat("-x", "-C", "piped", cwd=tmp_path, input_bytes=image)
    assert (piped.returncode, piped.stdout, piped.stderr) == (0, b"", b"")
    (tmp_path / "game.k7").write_bytes(image)
    assert run("k7wav", "game.k7", cwd=tmp_path).returncode == 0
    (tmp_path / "heard").mkdir()
    heard = k7cat("-x", "--directory=heard", "game.wav", cwd=tmp_path)
    assert (heard.returncode, heard.stdout, heard.stderr) == (0, b"", b"")
    assert files_in(tmp_path / "heard") == files_in(tmp_path / "piped")
    assert sorted(files_in(tmp_path / "piped")) == ["GAME.BIN", "HI.BAS", "LOADER.BAS", "SCORES.DAT", "SCREEN.BIN"]


def test_a_recording_made_here_extracts_the_same_files(tmp_path):
    image = file_of("to7", b"SOUND", b"BIN", SAVEM, CODE, BINARY)
    write_wav(tmp_path / "tape.wav", image, "to7")
    done = k7cat("-x", "tape.wav", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, b"")
    assert (tmp_path / "SOUND.BIN").read_bytes() == SAVEM


# --- faults told in runs ------------------------------------------------------------------------

def test_a_loaders_blocks_give_one_line_per_run_and_kind(tmp_path):
    loader = k7_reference.image("mo5", b"LOADER", LOADER)
    own = bytearray(k7_reference.mo5_block(0x01, bytes(range(34))))
    own[-1] ^= 0x55  # the loader's own checksum, not the ROM's
    sound = k7_reference.image("mo5", b"NEXT", b"10 END\r\n")
    image = loader + bytes(own) * 40 + sound + bytes(own) * 3
    (tmp_path / "loader.k7").write_bytes(image)
    done = k7cat("-l", "loader.k7", cwd=tmp_path)
    assert done.returncode == 1
    lines = done.stderr.decode().splitlines()
    first = len(loader) + 16  # a block's faults lie at its sync bytes, after its leader
    second = first + 40 * len(own) + len(sound)
    # The kind of fault: a wrong checksum, said without its numbers where the walk names its kinds.
    checksum = r"(a wrong checksum|checksum 0x[0-9A-F]{2}, the block's bytes give 0x[0-9A-F]{2})"
    assert re.fullmatch(rf"k7cat: loader.k7: bytes {first} to {first + 39 * len(own)}, blocks 1 to 40 of "
                        rf"\(no header\): 40 faults: {checksum}", lines[1]), lines
    assert any(re.fullmatch(rf"k7cat: loader.k7: bytes {second} to {second + 2 * len(own)}, blocks 1 to 3 of "
                            rf"\(no header\): 3 faults: {checksum}", line) for line in lines), lines
    assert len(lines) < 10, "a few lines, not one a block"
    rows = done.stdout.decode().splitlines()
    assert rows[2].endswith("faults") and int(rows[2].split()[-2]) >= 40, "STATUS counts every fault"
