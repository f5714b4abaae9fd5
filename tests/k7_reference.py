"""A second, independent writer of the two cassette layouts, to check the programs' images against."""

CR, LF = 0x0D, 0x0A


def prepared_text(raw: bytes) -> bytes:
    """CR, then each non-empty line and a CR; LF removed, runs of CR folded."""
    out = bytearray([CR])
    for b in raw.replace(b"\n", b""):
        if b == CR and out[-1] == CR:
            continue
        out.append(b)
    if out[-1] != CR:
        out.append(CR)
    return bytes(out)


def mo5_block(kind, payload):
    frame = b"\x01" * 16 + bytes([0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + payload
    return frame + bytes([(-sum(payload)) % 256])


def to7_block(kind, payload):
    frame = b"\xff" * 10 + bytes([0x01, 0x3C, kind, len(payload)]) + payload
    return frame + bytes([(kind + len(payload) + sum(payload)) % 256])


def file_image(machine: str, name: bytes, payload: bytes, file_type=0x00, mode=0xFF, block_size=None,
               mode_copy=0xFF, extension=b"BAS") -> bytes:
    """One file: its header (the extension, the file type, the mode and the byte after it), `payload`
    in data blocks of `block_size` bytes (full ones by default), and its end block."""
    block = mo5_block if machine == "mo5" else to7_block
    size = block_size or (254 if machine == "mo5" else 255)
    header = name.ljust(8)[:8] + extension + bytes([file_type, mode, mode_copy])
    if machine == "to7":
        header += bytes(6)
    data = b"".join(block(0x01, payload[i:i + size]) for i in range(0, len(payload), size))
    return block(0x00, header) + data + block(0xFF, b"")


def mo5_image(name: bytes, text: bytes) -> bytes:
    return file_image("mo5", name, text)


def to7_image(name: bytes, text: bytes) -> bytes:
    return file_image("to7", name, text)


def image(machine: str, name: bytes, raw: bytes) -> bytes:
    return file_image(machine, name, prepared_text(raw))
