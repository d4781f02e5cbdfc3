#!/usr/bin/env python3
"""Random 4 KiB reads per second through Python's zipfile, the peer of the
package store's range reads: stores every file under TREE in an uncompressed
zip at ZIP, opens it once and reads the first 4 KiB of random members."""
import os
import random
import sys
import time
import zipfile


def main():
    tree, zip_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    names = []
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_STORED) as z:
        for root, _dirs, files in os.walk(tree):
            for f in files:
                full = os.path.join(root, f)
                if os.path.getsize(full) > (1 << 20):
                    continue
                arc = os.path.relpath(full, tree)
                z.write(full, arc)
                names.append(arc)
    rng = random.Random(1)
    picks = [rng.choice(names) for _ in range(count)]
    with zipfile.ZipFile(zip_path) as z:
        start = time.perf_counter()
        total = 0
        for n in picks:
            with z.open(n) as f:
                total += len(f.read(4096))
        elapsed = time.perf_counter() - start
    print(f"{count / elapsed:.0f}")


if __name__ == "__main__":
    main()
