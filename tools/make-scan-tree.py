#!/usr/bin/env python3
"""Writes a deterministic folder tree of N files for the scan benchmark.

One folder per ten files, three to four levels deep; 85 % of the files are short
mono WAV files with valid headers, the rest other kinds. Names mix blanks and
non-ASCII letters. The same N always gives the same tree, modification times
included, so that two catalogues of it can be compared row by row.

usage: make-scan-tree.py N FOLDER
"""

import os
import struct
import sys

WORDS = ["Kick", "Snare", "Pad", "Grüße", "Ünïcödé", "café naïve", "Bass Drum", "Åsa",
         "Straße", "Ölfass", "Loop", "Žluťoučký kůň", "Hi Hat", "Señal", "ヤマ", "Tüte"]
OTHER_KINDS = [".txt", ".jpg", ".pdf", ".mid", ".nfo", ".png"]
FIXED_TIME = 1_600_000_000  # every file and folder gets this modification time


def fan_out(folders):
    """The smallest fan-out whose four levels hold the given number of folders."""
    k = 1
    while sum(k ** level for level in range(1, 5)) < folders:
        k += 1
    return k


def folder_paths(folders):
    """Folder paths relative to the root, breadth first, levels one to four."""
    k = fan_out(folders)
    paths = []
    level = [""]
    while len(paths) < folders:
        next_level = []
        for parent in level:
            for i in range(k):
                if len(paths) == folders:
                    break
                name = f"{WORDS[(len(paths) * 7 + i) % len(WORDS)]} {len(paths):05d}"
                path = os.path.join(parent, name)
                paths.append(path)
                next_level.append(path)
        level = next_level
    # Files go to folders of level three and four only, as in a sorted music tree.
    deep = [p for p in paths if p.count(os.sep) >= 2]
    return paths, deep or paths


def wav_bytes(index):
    samples = 64 + index % 128
    data = bytes((index + s) % 251 for s in range(samples * 2))
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", len(data))
    return header + data


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit("usage: make-scan-tree.py N FOLDER")
    count = int(sys.argv[1])
    root = sys.argv[2]
    folders, file_folders = folder_paths(max(1, count // 10))
    for folder in folders:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for i in range(count):
        folder = file_folders[i % len(file_folders)]
        word = WORDS[(i * 5) % len(WORDS)]
        if i % 20 < 17:
            name = f"{word} take {i:06d}.wav"
            content = wav_bytes(i)
        else:
            name = f"{word} note {i:06d}{OTHER_KINDS[i % len(OTHER_KINDS)]}"
            content = f"not audio {i}\n".encode() * (1 + i % 8)
        path = os.path.join(root, folder, name)
        with open(path, "wb") as out:
            out.write(content)
        os.utime(path, (FIXED_TIME, FIXED_TIME + i % 1000))
    for folder in reversed(folders):
        os.utime(os.path.join(root, folder), (FIXED_TIME, FIXED_TIME))
    os.utime(root, (FIXED_TIME, FIXED_TIME))


if __name__ == "__main__":
    main()
