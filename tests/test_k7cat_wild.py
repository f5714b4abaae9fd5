"""k7cat on images as other programs write them: an emulator's signature before every block, zeros
padding the image after its last end block, an end block that the image cuts."""
import pytest

from conftest import run
from k7_reference import mo5_block, prepared_text, to7_block
from k7_tokenized_reference import K, T, listed, program as stored_program

BLOCKS = {"mo5": mo5_block, "to7": to7_block}
SIZES = {"mo5": 254, "to7": 255}
LISTING = b"".join(b"%d PRINT %d\r\n" % (n, n * 7) for n in range(10, 1000, 10))  # several data blocks
LINES = [(10, [K("PRINT"), T(' "HELLO"')]), (20, [K("GO"), K("TO"), T("10")])]


def file_blocks(machine, name, payload, mode=0xFF):
    """The blocks of one BASIC file, each with its leader, as the converters write them."""
    block = BLOCKS[machine]
    header = name.ljust(8) + b"BAS" + bytes([0x00, mode, mode]) + (bytes(6) if machine == "to7" else b"")
    size = SIZES[machine]
    return ([block(0x00, header)] + [block(0x01, payload[i:i + size]) for i in range(0, len(payload), size)] +
            [block(0xFF, b"")])


def signed(blocks, signature=b"DCMOTO"):
    """Each block after `signature`, as one emulator writes its images."""
    return b"".join(signature + block for block in blocks)


def tape(machine):
    """Two files: a listing as text and a tokenized program."""
    return (file_blocks(machine, b"TEXT", prepared_text(LISTING)) +
            file_blocks(machine, b"PROG", stored_program(LINES), mode=0x00))


def text_of_tape():
    return prepared_text(LISTING)[1:].replace(b"\r", b"\n") + listed(LINES)


def k7cat(*args, cwd):
    return run("k7cat", *args, cwd=cwd)


@pytest.mark.parametrize("machine", ["mo5", "to7"])
@pytest.mark.parametrize("signature", [b"DCMOTO", b"DCMO5", b"DCMO6"])
def test_a_signature_before_every_block_is_no_fault(tmp_path, machine, signature):
    (tmp_path / "case.k7").write_bytes(signed(tape(machine), signature))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr.decode(), done.stdout) == (0, "", text_of_tape())
    rows = k7cat("--list", "case.k7", cwd=tmp_path).stdout.decode().splitlines()[1:]
    assert [row.split()[0] for row in rows] == ["TEXT.BAS", "PROG.BAS"]
    assert all(row.endswith("sound") for row in rows)


@pytest.mark.parametrize("machine", ["mo5", "to7"])
def test_zeros_after_the_last_end_block_are_padding(tmp_path, machine):
    (tmp_path / "case.k7").write_bytes(signed(tape(machine)) + bytes(8))
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stderr.decode(), done.stdout) == (0, "", text_of_tape())


@pytest.mark.parametrize("tail, what", [
    (bytes(8) + b"X", "9 bytes that are neither filler nor a block"),
    (b"DCMOTO", "6 bytes that are neither filler nor a block"),
])
def test_other_bytes_after_the_last_block_stay_a_fault(tmp_path, tail, what):
    image = signed(tape("mo5"))
    (tmp_path / "case.k7").write_bytes(image + tail)
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (1, text_of_tape())
    assert done.stderr.decode() == f"k7cat: case.k7: byte {len(image)}: {what}\n"


def test_an_end_block_cut_with_its_length_byte_0x00_is_one_fault(tmp_path):
    blocks = file_blocks("mo5", b"GAME", prepared_text(LISTING))
    cut = b"\x01" * 16 + b"\x3c\x5a\xff\x00" + bytes(7)  # length byte 0x00, 0x02 expected
    image = signed(blocks[:-1]) + b"DCMOTO" + cut
    (tmp_path / "case.k7").write_bytes(image)
    done = k7cat("case.k7", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (1, prepared_text(LISTING)[1:].replace(b"\r", b"\n"))
    assert done.stderr.decode() == (
        f"k7cat: case.k7: byte {len(image) - 11}, block {len(blocks) - 1} of GAME.BAS: an end block with length "
        "byte 0x00, 0x02 expected, cut by the end of the image (7 of 254 bytes)\n")
    row = k7cat("--list", "case.k7", cwd=tmp_path).stdout.decode().splitlines()[1]
    assert row.endswith(" 1 fault")
