"""Builds bundle.zip: worked_example.qarc stored uncompressed between two
neighbours, as an application bundle holds its resources, with Python's
zipfile as the independent zip writer. bundle.range gives the offset and the
length of the package's bytes inside the zip, as zipfile reports them."""
import zipfile

FIXED = (1980, 1, 1, 0, 0, 0)


def add(z, name, data, method):
    info = zipfile.ZipInfo(name, FIXED)
    info.compress_type = method
    z.writestr(info, data)


with open("worked_example.qarc", "rb") as f:
    package = f.read()
with zipfile.ZipFile("bundle.zip", "w") as z:
    add(z, "resources/before.txt", b"NEIGHBOUR BEFORE " * 8, zipfile.ZIP_DEFLATED)
    add(z, "resources/rawfile/worked_example.qarc", package, zipfile.ZIP_STORED)
    add(z, "resources/after.txt", b"NEIGHBOUR AFTER " * 8, zipfile.ZIP_STORED)

with zipfile.ZipFile("bundle.zip") as z, open("bundle.zip", "rb") as raw:
    info = z.getinfo("resources/rawfile/worked_example.qarc")
    raw.seek(info.header_offset)
    local = raw.read(30)
    name_len = int.from_bytes(local[26:28], "little")
    extra_len = int.from_bytes(local[28:30], "little")
    offset = info.header_offset + 30 + name_len + extra_len
    raw.seek(offset)
    assert raw.read(info.file_size) == package
with open("bundle.range", "w") as out:
    out.write(f"{offset} {info.file_size}\n")
