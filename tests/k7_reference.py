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


TEXT_MODE, TOKENIZED_MODE = b"\xff\xff", b"\x00\x00"  # the mode and its copy in a header


def mo5_image(name: bytes, text: bytes, mode: bytes = TEXT_MODE) -> bytes:
    def block(kind, payload):
        frame = b"\x01" * 16 + bytes([0x3C, 0x5A, kind, (len(payload) + 2) % 256]) + payload
        return frame + bytes([(-sum(payload)) % 256])
    chunks = [block(0x01, text[i:i + 254]) for i in range(0, len(text), 254)]
    return block(0x00, name + b"BAS\x00" + mode) + b"".join(chunks) + block(0xFF, b"")


def to7_image(name: bytes, text: bytes, mode: bytes = TEXT_MODE) -> bytes:
    def frame(kind, payload):
        return b"\xff" * 10 + bytes([0x01, 0x3C, kind, len(payload)]) + payload
    header_payload = name + b"BAS\x00" + mode + bytes(6)
    header = frame(0x00, header_payload) + bytes([(sum(header_payload) + 20) % 256])
    data = b"".join(frame(0x01, text[i:i + 255]) + bytes([(sum(text[i:i + 255]) + len(text[i:i + 255]) + 1) % 256])
                    for i in range(0, len(text), 255))
    return header + data + frame(0xFF, b"") + b"\xff"


def image(machine: str, name: bytes, raw: bytes) -> bytes:
    writer = mo5_image if machine == "mo5" else to7_image
    return writer(name.ljust(8)[:8], prepared_text(raw))
