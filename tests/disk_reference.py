"""A second writer of the DOS's floppies, for the tests: faces laid out byte by byte as the DOS
lays them out (track 20: name, allocation table, directory; 255 bytes of a file a sector), and
wrapped in a .fd or a .sap archive."""

SIGNATURE = b"SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998"


def sector_offset(track, sector, size=256):
    return (track * 16 + sector - 1) * size


class Face:
    """A blank face, as formatting leaves it, then what a test puts on it."""

    def __init__(self, tracks=40, sector_size=256):
        self.tracks, self.size = tracks, sector_size
        self.bytes = bytearray(b"\xe5" * (tracks * 16 * sector_size))
        track20 = sector_offset(20, 1, sector_size)
        self.bytes[track20:track20 + 16 * sector_size] = b"\xff" * (16 * sector_size)
        self.table = sector_offset(20, 2, sector_size)
        self.bytes[self.table] = 0
        self.code(40, 0xFE)
        self.code(41, 0xFE)

    def code(self, block, value):
        self.bytes[self.table + 1 + block] = value

    def name(self, name):
        at = sector_offset(20, 1, self.size)
        self.bytes[at:at + 8] = name.ljust(8)

    def entry(self, slot, name, extension, file_type, mode, first_block, count, comment=bytes(8), date=bytes(3)):
        per_sector = self.size // 32
        at = sector_offset(20, 3 + slot // per_sector, self.size) + (slot % per_sector) * 32
        self.bytes[at:at + 32] = (name.ljust(8) + extension.ljust(3) + bytes([file_type, mode, first_block])
                                  + count.to_bytes(2, "big") + comment + date + bytes(5))

    def block_sector(self, block, index):
        return sector_offset(block // 2, (block % 2) * 8 + index + 1, self.size)

    def put(self, slot, name, extension, file_type, mode, data, blocks):
        """Writes `data` into `blocks` as the DOS does (255 bytes a sector, the 256th 0x00), chains
        them in the table and fills the entry."""
        per = self.size - 1
        sectors = len(data) // per + 1
        assert (len(blocks) - 1) * 8 < sectors <= len(blocks) * 8, "the blocks do not fit the size"
        for index in range(sectors):
            piece = data[index * per:(index + 1) * per]
            at = self.block_sector(blocks[index // 8], index % 8)
            self.bytes[at:at + self.size] = piece + bytes(self.size - len(piece))
        for here, following in zip(blocks, blocks[1:]):
            self.code(here, following)
        self.code(blocks[-1], 0xC0 + sectors - (len(blocks) - 1) * 8)
        self.entry(slot, name, extension, file_type, mode, blocks[0], len(data) % per)


def fd(*faces):
    return b"".join(bytes(face.bytes) for face in faces)


def crc16(data, crc=0xFFFF):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def sap(face, tracks=80):
    """The SAP archive of `face` as the SAP tools write one: its tracks, then formatted ones up to
    `tracks`; format and protection bytes 0."""
    size = face.size
    out = bytearray([1 if size == 256 else 2]) + SIGNATURE
    for track in range(tracks):
        for sector in range(1, 17):
            if track < face.tracks:
                at = sector_offset(track, sector, size)
                plain = bytes(face.bytes[at:at + size])
            else:
                plain = b"\xe5" * size
            header = bytes([0, 0, track, sector])
            out += header + bytes(b ^ 0xB3 for b in plain) + crc16(header + plain).to_bytes(2, "big")
    return bytes(out)


def tokenized(lines, first_link=0x2520, lengths=False):
    """A tokenized program: FF, its length, lines of link, number, text and 00, then 00 00. The
    first line's link is `first_link`, each next one the one before plus its line's length; with
    `lengths`, each link is its line's length, as BASIC 128 stores them. `lines`: (number, text)."""
    body = bytearray()
    link = None
    for number, text in lines:
        length = 4 + len(text) + 1
        link = length if lengths else first_link if link is None else link + length
        body += link.to_bytes(2, "big") + number.to_bytes(2, "big") + text + b"\x00"
    body += b"\x00\x00"
    return b"\xff" + len(body).to_bytes(2, "big") + bytes(body)
