#!/usr/bin/env python3
"""The bash completion in a real interactive bash on a pseudo-terminal, in a
UTF-8 locale, among folders whose names hold spaces and letters outside
ASCII: what <Tab> lists, and what it writes into the line.

usage: completion_pty_test.py COMPLETION_SCRIPT
"""
import os
import pty
import re
import select
import shutil
import sys
import tempfile
import time

HELPERS = "/usr/share/bash-completion/bash_completion"
PROMPT = "<<ready>> "
SKIP = 77


def utf8_locale():
    """A UTF-8 locale the C library has, or None."""
    names = os.popen("locale -a 2>/dev/null").read().split()
    for name in ("C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"):
        if name in names:
            return name
    return None


class Shell:
    """An interactive bash with the completion loaded, in folder `home`."""

    def __init__(self, script, home, locale):
        rc = os.path.join(home, ".rc")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(f"""PS1='{PROMPT}'
bind 'set show-all-if-ambiguous on'
bind 'set completion-query-items 0'
bind 'set page-completions off'
bind 'set bell-style none'
. {HELPERS}
. '{script}'
# The programs themselves only say what words they were given.
for p in mxdimport mxdinfo mxdgen; do eval "$p() {{ printf '[%s]' \\"\\$@\\"; echo; }}"; done
""")
        env = dict(os.environ, LC_ALL=locale, LANG=locale, TERM="dumb", HOME=home,
                   BASH_COMPLETION_USER_DIR="/nonexistent",
                   BASH_COMPLETION_USER_FILE="/dev/null", INPUTRC="/dev/null")
        env.pop("PROMPT_COMMAND", None)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(home)
            os.execvpe("bash", ["bash", "--noprofile", "--rcfile", rc, "-i"], env)
        self.read_until_prompt()

    def read_until_prompt(self, timeout=10.0):
        out = b""
        end = time.time() + timeout
        while time.time() < end:
            if out.endswith(PROMPT.encode()):
                break
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    out += os.read(self.fd, 4096)
                except OSError:
                    break
        return out.decode("utf-8", errors="replace")

    def send(self, text):
        os.write(self.fd, text.encode("utf-8"))

    def settle(self, quiet=0.5, timeout=10.0):
        """What the terminal shows until it has been still for `quiet` s."""
        out = b""
        end = time.time() + timeout
        last = time.time()
        while time.time() < end and time.time() - last < quiet:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    out += os.read(self.fd, 4096)
                except OSError:
                    break
                last = time.time()
        return out.decode("utf-8", errors="replace")

    def listed(self, line):
        """The names <Tab> lists at the end of `line`; the line is dropped."""
        self.send(line + "\t")
        shown = self.settle()
        self.send("\x15")  # empty the line for the next case
        self.settle(0.2)
        # The listing sits between the echoed line and the prompt redrawn.
        if PROMPT not in shown:
            return []
        listing = shown.rsplit(PROMPT, 1)[0]
        echoed = line.replace("\t", "")
        if echoed in listing:
            listing = listing.split(echoed, 1)[1]
        return sorted(listing.split())

    def run(self, keys):
        """The words the program gets once `keys`, Tabs and all, are entered."""
        self.send(keys + "\r")
        out = self.read_until_prompt(5.0)
        if not out.endswith(PROMPT):
            # A quote left open waits for more; start the next case afresh.
            self.send("\x03")
            self.read_until_prompt()
            return None
        found = re.findall(r"^((?:\[[^\]\r\n]*\])*)\r?$", out, re.M)
        found = [f for f in found if f]
        return re.findall(r"\[([^\]]*)\]", found[-1]) if found else None

    def close(self):
        self.send("exit\r")
        time.sleep(0.2)
        try:
            os.close(self.fd)
        except OSError:
            pass
        os.waitpid(self.pid, 0)


def main():
    script = os.path.abspath(sys.argv[1])
    if not os.path.exists(HELPERS) or not shutil.which("bash"):
        print("SKIP: bash-completion is not installed (scripts/setup.sh --tests installs it)")
        return SKIP
    locale = utf8_locale()
    if locale is None:
        print("SKIP: no UTF-8 locale")
        return SKIP

    home = tempfile.mkdtemp()
    failures = 0
    try:
        year = os.path.join(home, "Kunde Müller GmbH", "2020")
        os.makedirs(os.path.join(year, "Prüfung"))
        for name in ("a.mxd", "B.MXD", "notes.txt", os.path.join("Prüfung", "c.Mxd"),
                     os.path.join("Prüfung", "d.txt")):
            open(os.path.join(year, name), "w").close()
        shell = Shell(script, home, locale)

        def expect_listed(line, wanted):
            nonlocal failures
            got = shell.listed(line)
            if got != sorted(wanted):
                print(f"FAIL: '{line}<Tab>' lists {got}, not {sorted(wanted)}", file=sys.stderr)
                failures += 1

        def expect_words(keys, wanted):
            nonlocal failures
            got = shell.run(keys)
            if got != wanted:
                shown = keys.replace("\t", "<Tab>")
                print(f"FAIL: '{shown}' runs with {got}, not {wanted}", file=sys.stderr)
                failures += 1

        drawings = ["B.MXD", "Prüfung/", "a.mxd"]
        expect_listed("mxdimport Kunde\\ Müller\\ GmbH/2020/", drawings)
        expect_listed("mxdinfo --json Kunde\\ Müller\\ GmbH/2020/", drawings)
        expect_listed("mxdgen sample Kunde\\ Müller\\ GmbH/2020/", drawings)
        expect_listed("mxdimport \"Kunde Müller GmbH/2020/", drawings)
        expect_listed("mxdimport 'Kunde Müller GmbH/2020/", drawings)
        # The ASCII baseline, in the same shell.
        expect_listed("ls Kunde\\ Müller\\ GmbH/2020/", ["B.MXD", "Prüfung/", "a.mxd", "notes.txt"])
        # A single match is written in, quoted, one folder at a time.
        expect_words("mxdimport Ku\t2\tP\tc\t", ["Kunde Müller GmbH/2020/Prüfung/c.Mxd"])
        expect_words("mxdinfo \"Kunde M\t2\ta\t", ["Kunde Müller GmbH/2020/a.mxd"])
        expect_words("mxdimport -d Ku\t2\tP\t", ["-d", "Kunde Müller GmbH/2020/Prüfung/"])
        # Options still complete as before.
        expect_words("mxdimport --for\tdxf", ["--format", "dxf"])
        shell.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)

    if failures:
        return 1
    print("completion in a terminal: all cases pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
