"""The lying versions: copies of real programs changed so that they print
the very same bytes, but from the wrong calls or on the wrong objects. Each
must fail a named check. A test of its own, beside test_lifetime.py, since
it builds and watches eight programs.

  test_lies.py PROGRAMS   the build's folder of program descriptions"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from test_lifetime import HERE

sys.path.insert(0, os.path.dirname(HERE))
import experiments  # noqa: E402

# The debug build's descriptions of the programs (build/debug/programs),
# whose objects and compile commands the lies are built with.
PROGRAMS = sys.argv[1] if len(sys.argv) > 1 else None

COPY_LINE = '"Entree dans le constructeur de copie"'
DTOR_LINE = '"Entree dans le destructeur"'
DTOR = "Complex::~Complex() { std::cout << %s << std::endl; }" % DTOR_LINE
LIES = {
    "the operators print the copy lines, operator= the destructions": (
        "complexclass", {
            "include/Complex.h": [("Complex operator%s(Complex c1, Complex c2);" % op,
                                   "Complex operator%s(const Complex& c1, const Complex& c2);"
                                   % op) for op in "+-*/"],
            "src/Complex.cpp": [
                ("Complex operator%s(Complex c1, Complex c2) {\n" % op,
                 "Complex operator%s(const Complex& c1, const Complex& c2) {\n"
                 "    std::cout << %s << std::endl << %s << std::endl;\n"
                 % (op, COPY_LINE, COPY_LINE)) for op in "+-*/"] + [
                ("Complex& Complex::operator=(const Complex& c) {\n",
                 "Complex& Complex::operator=(const Complex& c) {\n"
                 "    std::cout << %s << std::endl << %s << std::endl;\n"
                 % (DTOR_LINE, DTOR_LINE))]},
        [r'line 9 "Entree dans le constructeur de copie" should come from copy Complex '
         r"\(\S*kinds.txt:\d+\), but operator\+\(Complex const&, Complex const&\) \(called in main, "
         r"main.cpp:\d+\) wrote it",
         r'line 12 "Entree dans le destructeur" should come from destroy Complex '
         r"\(\S*kinds.txt:\d+\), but assign Complex::operator=\(Complex const&\) "
         r"\(called in main, main.cpp:\d+\) wrote it"]),
    "operator= writes a destruction line without a flush": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "static bool silent = false;\nComplex::~Complex() {\n    if (silent) {\n"
             "        silent = false;\n        std::cout << std::flush;\n        return;\n    }\n"
             "    std::cout << %s << std::endl;\n}" % DTOR_LINE),
            ("    if (this != &c) {\n        _reel",
             "    std::cout << \"Entree dans le destructeur\\n\";\n    silent = true;\n"
             "    if (this != &c) {\n        _reel")]},
        [r'line 12 "Entree dans le destructeur" should come from destroy Complex '
         r"\(\S*kinds.txt:\d+\), but assign Complex::operator=\(Complex const&\) \(called in main, "
         r"main.cpp:\d+\) wrote it",
         r"line 13: destroy ~Complex\(\) \(main, main.cpp:\d+\) wrote 0 of its trace lines"]),
    "the copy constructor builds its object again with placement new": (
        "complexclass", {
            "include/Complex.h": [("    Complex(const Complex& copie);",
                                   "    Complex(const Complex& copie);\n"
                                   "    Complex(double reel, double im, const char* trace);")],
            "src/Complex.cpp": [
                ("Complex::Complex(const Complex& copie) : _reel(copie._reel), _im(copie._im) {\n"
                 "    std::cout << %s << std::endl;\n}" % COPY_LINE,
                 "Complex::Complex(const Complex& copie) {\n"
                 "    new (this) Complex(copie._reel, copie._im, %s);\n}\n"
                 "Complex::Complex(double reel, double im, const char* trace) : _reel(reel), "
                 "_im(im) {\n    std::cout << trace << std::endl;\n}" % COPY_LINE)]},
        [r"line 9: construct Complex\(double, double, char const\*\) builds a Complex where the "
         r"one made at line 9 \(main, main.cpp:\d+\) still lives",
         r'line 9 "Entree dans le constructeur de copie" should come from copy Complex '
         r"\(\S*kinds.txt:\d+\), but construct Complex\(double, double, char const\*\) \(called in "
         r"Complex::Complex, src/Complex.cpp:\d+\) wrote it"]),
    "the destructor runs itself again on its own object": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "static bool inner = false;\nComplex::~Complex() {\n    if (!inner) {\n"
             "        inner = true;\n        this->~Complex();\n        inner = false;\n"
             "        return;\n    }\n    std::cout << %s << std::endl;\n}" % DTOR_LINE)]},
        [r"line 12: destroy ~Complex\(\) runs where no Complex lives \(called in "
         r"Complex::~Complex, src/Complex.cpp:\d+\)",
         r"line 12: destroy ~Complex\(\) \(main, main.cpp:\d+\) wrote 0 of its trace lines"]),
    "a bitwise copy, destroyed as well as its original": (
        "complexclass", {
            "include/Complex.h": [("Complex operator+(Complex c1, Complex c2);",
                                   "Complex operator+(const Complex& c1, Complex c2);")],
            "src/Complex.cpp": [
                ("Complex operator+(Complex c1, Complex c2) {\n    Complex resultat(0, 0);\n",
                 "Complex operator+(const Complex& c1, Complex c2) {\n"
                 "    std::cout << %s << std::endl;\n"
                 "    alignas(Complex) unsigned char raw[sizeof(Complex)];\n"
                 "    std::memcpy(static_cast<void*>(raw), static_cast<const void*>(&c1), "
                 "sizeof c1);\n"
                 "    Complex* twin = reinterpret_cast<Complex*>(raw);\n"
                 "    Complex resultat(0, 0);\n" % COPY_LINE),
                ("    resultat.setIm(c1.getIm() + c2.getIm());\n    return resultat;",
                 "    resultat.setIm(c1.getIm() + c2.getIm());\n    twin->~Complex();\n"
                 "    return resultat;"),
                ("#include <cmath>", "#include <cmath>\n#include <cstring>")]},
        [r'line 10 "Entree dans le constructeur de copie" should come from copy Complex '
         r"\(\S*kinds.txt:\d+\), but operator\+\(Complex const&, Complex\) \(called in main, "
         r"main.cpp:\d+\) wrote it",
         r"line 12: destroy ~Complex\(\) runs where no Complex lives \(called in operator\+, "
         r"src/Complex.cpp:\d+\)"]),
    "main writes the copy line, the copy constructor only flushes": (
        "students", {
            "src/Personne.cpp": [
                ('    std::cout << "Constructeur de copie de Personne herite par Etudiant" << '
                 "std::endl;", "    std::cout << std::flush;")],
            "main.cpp": [
                ("    Etudiant e2 = e;",
                 '    std::cout << "Constructeur de copie de Personne herite par Etudiant\\n";\n'
                 "    Etudiant e2 = e;"),
                ("    e4 = e4 + 2;",
                 '    std::cout << "Constructeur de copie de Personne herite par Etudiant\\n";\n'
                 "    e4 = e4 + 2;")]},
        [r'line 2 "Constructeur de copie de Personne herite par Etudiant" should come from copy '
         r"Personne \(\S*kinds.txt:\d+\), but main\(\) wrote it"]),
    "e4 is never assigned: operator+ assigns another Personne": (
        "students", {
            "src/Etudiant.cpp": [("    Etudiant resultat;\n",
                                  "    Etudiant resultat;\n    resultat = p;\n")],
            "main.cpp": [("    e4 = e4 + 2;", "    e4.setAge((e4 + 2).getAge());")]},
        [r'line 7 "Surcharge de = dans Personne herite par Etudiant" should come from assign '
         r"Personne on `e4` \(\S*kinds.txt:\d+\), but assign Personne::operator=\(Personne const&\) "
         r"\(called in operator\+, src/Etudiant.cpp:\d+\) on resultat wrote it"]),
    "the car counts its wheels itself": (
        "vehicles", {"src/Voiture.cpp": [
            ("    rouesVoiture.afficherNombreRoues();",
             "    std::cout << \"J'ai 4 roues\" << std::endl;")]},
        [r"line 3 \"J'ai 4 roues\" should come from Roue::afficherNombreRoues \(\S*kinds.txt:\d+\), "
         r"but Voiture::afficher\(\) const \(called in main, main.cpp:\d+\) wrote it"]),
}


def build_lie(info, folder, edits):
    """The program copied into folder, changed by edits and built as the
    build builds an experiment: the build's own objects stand in for the
    sources that the lie leaves alone, when it changes no header."""
    copy = os.path.join(folder, info["program"])
    shutil.copytree(info["folder"], copy,
                    ignore=shutil.ignore_patterns(*experiments.NOT_COPIED))
    for path, changes in edits.items():
        with open(os.path.join(copy, path), encoding="utf-8") as source:
            text = source.read()
        for old, new in changes:
            if old not in text:
                return {"state": "no-change", "said": "%s no longer holds %r" % (path, old)}
            text = text.replace(old, new, 1)
        with open(os.path.join(copy, path), "w", encoding="utf-8") as out:
            out.write(text)
    return experiments.compile_copy(info, Path(copy), set(edits), [])


@unittest.skipUnless(shutil.which("gdb") and PROGRAMS, "needs gdb and the debug build's "
                     "programs/ folder as argument")
class LiesTest(unittest.TestCase):
    """Each lying version fails a named check, which says which line, which
    call should have written it and which call did."""

    def test_each_lie_is_caught(self):
        scratch = tempfile.mkdtemp(prefix="lifetime-lies-")
        self.addCleanup(shutil.rmtree, scratch)
        infos = {program: experiments.load_info(os.path.join(PROGRAMS, program + ".json"))
                 for program in {program for program, _, _ in LIES.values()}}
        with ThreadPoolExecutor(max_workers=4) as pool:
            builds = {lie: pool.submit(build_lie, infos[program], os.path.join(scratch, str(n)),
                                       edits)
                      for n, (lie, (program, edits, _)) in enumerate(LIES.items())}
        checks = {}
        for number, (lie, (program, _, _)) in enumerate(LIES.items()):
            result = builds[lie].result()
            self.assertEqual(result["state"], "built", "%s: %s" % (lie, result["said"]))
            info = infos[program]
            case = os.path.join(info["folder"], "tests", "transcripts",
                                "sample" if program == "complexclass" else "run")
            with open(case + ".in", "rb") as stdin, open(case + ".out", "rb") as expected:
                printed = subprocess.run([result["executable"]], stdin=stdin,
                                         capture_output=True, check=True).stdout
                self.assertEqual(printed, expected.read(), "%s must print the same bytes" % lie)
            # The real program's table and kinds.txt, watched on the lie.
            lie_info = os.path.join(scratch, "%d.json" % number)
            with open(lie_info, "w", encoding="utf-8") as out:
                json.dump(dict(info, folder=str(info["folder"]), work=str(info["work"]),
                               executable=result["executable"]), out)
            table = os.path.join(info["folder"], "tests", "lifetime",
                                 os.path.basename(case) + ".table")
            checks[lie] = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "lifetime.py"), "check", table, lie_info,
                 "--gdb", shutil.which("gdb"), "--truth-only"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for lie, check in checks.items():
            output = check.communicate()[0]
            with self.subTest(lie):
                self.assertEqual(check.returncode, 1, output)
                for wanted in LIES[lie][2]:
                    self.assertRegex(output, wanted)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
