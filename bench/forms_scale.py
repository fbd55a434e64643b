#!/usr/bin/env python3
"""vorn-forms over a form directory of many forms, next to find | xargs cat.

    bench/forms_scale.py [--build BUILD_DIR] [--before OTHER_BUILD_DIR]
                         [--forms N] [--runs N]

Fills a scratch form directory with N forms (default 100,000) laid out as the
door writes them (shared/form_layout.h): names, addresses and amounts that
vary from form to form, one second apart. Then, run by run and taking turns,
lists it with vorn-forms as a table and as CSV (standard output a pipe the
bench reads to its end) with the vorn-forms of each build, and reads every
file once with `find DIR -type f | xargs cat`, the least a lister must do.
Per program: the medians of wall time, CPU (user + system) and peak RSS
(as GNU time reports it: for find | xargs cat, the largest of the three),
and whether both builds printed the same bytes.

Nothing is built: BUILD_DIR (default build/) must hold vorn-forms.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GNU_TIME = "/usr/bin/time"  # Debian's time package (scripts/deps.sh)

LABELS = [" Naam               : ", " Adres              : ", " Postcode           : ",
          " Woonplaats         : ", " Telefoon Voice     : ", " Cash aan de Sysop  : ",
          " Via de Giro   J/N  : ", " Gironummer         : ", " Girotel       J/N  : ",
          " Via de Bank   J/N  : ", " Banknummer         : ", " Telebankieren J/N  : ",
          " Bedrag overgemaakt : "]
DASHES = "-" * 71
TITLE = "                         Aanmelding als donateur"


def release(build):
    out = subprocess.run([os.path.join(build, "vorn-forms"), "--version"], capture_output=True, text=True).stdout
    return out.split()[-1] if out.split() else "1.02"


def form_text(rng, n, stamp, version):
    first = rng.choice(["Jan", "Piet", "Klaas", "Marieke", "Anouk", "Henk", "Sanne", "Joost"])
    last = rng.choice(["de Vries", "Jansen", "van den Berg", "Bakker", "Visser", "Smit", "Mulder"])
    town = rng.choice(["Utrecht", "Lutjebroek", "Amsterdam", "Groningen", "Zwolle", "Delft"])
    giro = rng.random() < 0.5
    fields = ["%s %s" % (first, last), "Dorpsstraat %d" % (n % 300 + 1), "%04d AB" % (1000 + n % 9000), town,
              "030-%07d" % n, "" if giro else "f 25", "J" if giro else "N", "%07d" % n if giro else "",
              "J" if giro else "N", "N" if giro else "J", "" if giro else "12.34.56.%03d" % (n % 1000),
              "N", "25 gulden" if giro else ""]
    lines = ["", DASHES, TITLE, DASHES, "                   Tijd :%s  -  Datum :%s" % (
        time.strftime("%H:%M:%S", stamp), time.strftime("%m-%d-%y", stamp)), ""]
    lines += [LABELS[i] + fields[i] for i in range(5)] + [""]
    lines += [LABELS[i] + fields[i] for i in range(5, 13)] + [""]
    lines += [DASHES, " Dit formulier is gemaakt op : DE VERLICHTE PIXEL BBS door Dozuvura V" + version, DASHES]
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def make_forms(directory, count, version):
    rng = random.Random(7)
    start = time.mktime((2026, 1, 1, 12, 0, 0, 0, 0, -1))
    for n in range(1, count + 1):
        stamp = time.localtime(start + n)
        path = os.path.join(directory, "F%07d.DON" % n)
        with open(path, "wb") as f:
            f.write(form_text(rng, n, stamp, version))
        os.utime(path, (start + n, start + n))


def run(argv, shell=False):
    """Wall, CPU, peak RSS (KB) and the output of one run. GNU time starts
    the program and reads its peak RSS: a child of the bench would count the
    bench's own image from before its exec."""
    if shell:
        argv = ["/bin/sh", "-c", argv]
    with tempfile.NamedTemporaryFile(mode="r") as report:
        argv = [GNU_TIME, "-q", "-o", report.name, "-f", "%M"] + argv
        measured = measure(argv)
        measured["rss"] = int(report.read().split()[-1])
    return measured


def measure(argv):
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    chunks = []
    while True:
        chunk = proc.stdout.read(1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "out": b"".join(chunks), "code": proc.returncode}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--before", help="another build measured side by side in the same run")
    parser.add_argument("--forms", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    builds = [("now" if args.before else "vorn-forms", os.path.abspath(args.build))]
    if args.before:
        builds.append(("before", os.path.abspath(args.before)))
    with tempfile.TemporaryDirectory() as root:
        forms = os.path.join(root, "forms")
        os.mkdir(forms)
        sys.stderr.write("writing %d forms\n" % args.forms)
        make_forms(forms, args.forms, release(builds[0][1]))
        programs = []
        for label, build in builds:
            programs.append(("vorn-forms %s, table" % label, [os.path.join(build, "vorn-forms"), forms], False))
            programs.append(("vorn-forms %s, CSV" % label, [os.path.join(build, "vorn-forms"), "--csv", forms], False))
        programs.append(("find | xargs cat", "find '%s' -type f -print0 | xargs -0 cat" % forms, True))
        results = {name: [] for name, _, _ in programs}
        for _ in range(args.runs):
            for name, argv, shell in programs:
                results[name].append(run(argv, shell))
        print("%d forms, %d runs each, taking turns (medians)" % (args.forms, args.runs))
        print()
        print("| Program | Wall s | CPU s | Peak RSS MB | Output MB | Exit code |")
        print("|---|---|---|---|---|---|")
        for name, _, _ in programs:
            rows = results[name]
            print("| %s | %.2f | %.2f | %.1f | %.1f | %s |" % (
                name, statistics.median(r["wall"] for r in rows), statistics.median(r["cpu"] for r in rows),
                statistics.median(r["rss"] for r in rows) / 1024, len(rows[0]["out"]) / 1e6,
                ",".join(sorted({str(r["code"]) for r in rows}))))
        if args.before:
            for kind in ("table", "CSV"):
                same = results["vorn-forms now, %s" % kind][0]["out"] == results["vorn-forms before, %s" % kind][0]["out"]
                print()
                print("%s: now and before print the same bytes: %s" % (kind, "yes" if same else "NO"))


if __name__ == "__main__":
    main()
