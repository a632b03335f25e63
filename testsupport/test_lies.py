"""The lying versions: copies of real programs changed so that they print
the very same bytes, but from the wrong calls or on the wrong objects. Each
must fail a named check, without the golden table. The texts the programs
print are read from their own files, never written here, so that a change
of a text stays in its program's folder.

  test_lies.py PROGRAMS   the debug build's folder of program descriptions;
                          the library GDB loads is named by the environment
                          variable LIFETIME_PRELOAD"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import experiments
import layout
import lifetime.tests

ROOT = Path(__file__).resolve().parent.parent
# The debug build's descriptions of the programs (build/debug/programs),
# whose objects and compile commands the lies are built with.
PROGRAMS = sys.argv[1] if len(sys.argv) > 1 else None
PRELOAD = os.environ.get("LIFETIME_PRELOAD")
T = r'"[^"]*"'  # a text of the program, in a message


def statement(program, path, template):
    """The source text that template matches in the program's file, each
    «» in it standing for one string literal."""
    pattern = r'"[^"\n]*"'.join(re.escape(part) for part in template.split("«»"))
    return re.search(pattern, (ROOT / program / path).read_text(encoding="utf-8")).group(0)


def literal(program, path, template):
    """The one string literal of the statement that template matches."""
    return re.search(r'"[^"\n]*"', statement(program, path, template)).group(0)


def written(program, case, number):
    """Line number of the output of the program's case, as a C++ literal."""
    lines = (ROOT / program / "tests" / "transcripts" / f"{case}.out").read_text(
        encoding="utf-8").split("\n")
    return json.dumps(lines[number - 1])


COPY_LINE = literal("complexclass", "src/Complex.cpp",
                    "Complex::Complex(const Complex& copie) : _reel(copie._reel), "
                    "_im(copie._im) {\n    std::cout << «» << std::endl;")
DTOR = statement("complexclass", "src/Complex.cpp",
                 "Complex::~Complex() { std::cout << «» << std::endl; }")
DTOR_LINE = literal("complexclass", "src/Complex.cpp", DTOR.replace(
    re.search(r'"[^"]*"', DTOR).group(0), "«»"))
LABEL = statement("complexclass", "src/Complex.cpp",
                  "    os << «» << c1.getReel() << «» << c1.getIm() << «» << std::endl;\n")
PERSON_COPY = literal("students", "src/Personne.cpp",
                      "Personne::Personne(const Personne& p) : _nom(p._nom), _age(p._age) {\n"
                      "    std::cout << «» << std::endl;")
PERSON_ASSIGN = literal("students", "src/Personne.cpp",
                        "Personne& Personne::operator=(const Personne& p) {\n"
                        "    std::cout << «» << std::endl;")
A_LINE = literal("ctororder", "src/A.cpp", "A::A() { std::cout << «» << std::endl; }")
CAR_LINE = literal("vehicles", "src/Voiture.cpp",
                   "void Voiture::afficher() const {\n    std::cout << «» << std::endl;")
CAR_STEERING = statement("vehicles", "src/Voiture.cpp",
                         "    std::cout << «» << volantVoiture.getVolant() << std::endl;\n")
BIKE_STEERING = statement("vehicles", "src/Velo.cpp",
                          "    std::cout << «» << volantVelo.getVolant() << std::endl;\n")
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
        [r'line 9 «T» should come from copy Complex '
         r"\(\S*writers.txt:\d+\), but operator\+\(Complex const&, Complex const&\) "
         r"\(src/Complex.cpp:\d+, called in main, main.cpp:\d+\) wrote it",
         r'line 12 «T» should come from destroy Complex '
         r"\(\S*writers.txt:\d+\), but assign Complex::operator=\(Complex const&\) "
         r"\(called in main, main.cpp:\d+\) wrote it"]),
    "operator= writes a destruction line without a flush": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "static bool silent = false;\nComplex::~Complex() {\n    if (silent) {\n"
             "        silent = false;\n        std::cout << std::flush;\n        return;\n    }\n"
             "    std::cout << %s << std::endl;\n}" % DTOR_LINE),
            ("    if (this != &c) {\n        _reel",
             "    std::cout << %s \"\\n\";\n    silent = true;\n"
             "    if (this != &c) {\n        _reel" % DTOR_LINE)]},
        [r'line 12 «T» should come from destroy Complex '
         r"\(\S*writers.txt:\d+\), but assign Complex::operator=\(Complex const&\) \(called in main, "
         r"main.cpp:\d+\) wrote it",
         r"line 13: destroy ~Complex\(\) \(called in main, main.cpp:\d+\) wrote 0 of its trace "
         r"lines"]),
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
         r'line 9 «T» should come from copy Complex '
         r"\(\S*writers.txt:\d+\), but construct Complex\(double, double, char const\*\) \(called in "
         r"Complex::Complex, src/Complex.cpp:\d+\) wrote it"]),
    "the destructor runs itself again on its own object": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "static bool inner = false;\nComplex::~Complex() {\n    if (!inner) {\n"
             "        inner = true;\n        this->~Complex();\n        inner = false;\n"
             "        return;\n    }\n    std::cout << %s << std::endl;\n}" % DTOR_LINE)]},
        [r"line 12: destroy ~Complex\(\) runs where no Complex lives \(called in "
         r"Complex::~Complex, src/Complex.cpp:\d+\)",
         r"line 12: destroy ~Complex\(\) \(called in main, main.cpp:\d+\) wrote 0 of its trace "
         r"lines"]),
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
        [r'line 10 «T» should come from copy Complex '
         r"\(\S*writers.txt:\d+\), but operator\+\(Complex const&, Complex\) \(src/Complex.cpp:\d+, "
         r"called in main, main.cpp:\d+\) wrote it",
         r"line 12: destroy ~Complex\(\) runs where no Complex lives \(called in operator\+, "
         r"src/Complex.cpp:\d+\)"]),
    "main writes the copy line, the copy constructor only flushes": (
        "students", {
            "src/Personne.cpp": [
                ("    std::cout << %s << std::endl;" % PERSON_COPY, "    std::cout << std::flush;")],
            "main.cpp": [
                ("    Etudiant e2 = e;",
                 '    std::cout << %s "\\n";\n    Etudiant e2 = e;' % PERSON_COPY),
                ("    e4 = e4 + 2;",
                 '    std::cout << %s "\\n";\n    e4 = e4 + 2;' % PERSON_COPY)]},
        [r'line 2 «T» should come from copy '
         r"Personne \(\S*writers.txt:\d+\), but main\(\) \(main.cpp:\d+\) wrote it"]),
    "e4 is never assigned: operator+ assigns another Personne": (
        "students", {
            "src/Etudiant.cpp": [("    Etudiant resultat;\n",
                                  "    Etudiant resultat;\n    resultat = p;\n")],
            "main.cpp": [("    e4 = e4 + 2;", "    e4.setAge((e4 + 2).getAge());")]},
        [r'line 7 «T» should come from assign '
         r"Personne on `e4` \(\S*writers.txt:\d+\), but assign Personne::operator=\(Personne const&\) "
         r"\(called in operator\+, src/Etudiant.cpp:\d+\) on `resultat` of `operator\+` wrote it"]),
    # The kinds of writer that only the stack shows: each writes a line
    # from inside the call that the rule names, so that a watch of named
    # functions would credit that call.
    "operator<< has a helper in an anonymous namespace write the number": (
        "complexclass", {"src/Complex.cpp": [
            ("std::ostream& operator<<(std::ostream& os, const Complex& c1) {\n" + LABEL,
             "namespace {\nvoid ecrire(std::ostream& os, const Complex& c1) {\n" + LABEL
             + "}\n}  // namespace\n\n"
             "std::ostream& operator<<(std::ostream& os, const Complex& c1) {\n"
             "    ecrire(os, c1);\n")]},
        [r'line 3 «T» should come from operator<< \(\S*writers.txt:\d+\), but '
         r"\(anonymous namespace\)::ecrire\(std::ostream&, Complex const&\) \(src/Complex.cpp:\d+, "
         r"called in operator<<, src/Complex.cpp:\d+\) wrote it"]),
    "the copy constructor has a lambda write its line": (
        "complexclass", {"src/Complex.cpp": [(
            "    std::cout << %s << std::endl;\n}" % COPY_LINE,
            "    [] { std::cout << %s << std::endl; }();\n}" % COPY_LINE)]},
        [r'line 9 «T» should come from copy Complex '
         r"\(\S*writers.txt:\d+\), but Complex::Complex\(Complex const&\)::\{lambda\(\)#1\}::"
         r"operator\(\)\(\) const \(src/Complex.cpp:\d+, called in Complex::Complex, "
         r"src/Complex.cpp:\d+\) wrote it",
         r"line 9: copy Complex\(Complex const&\) \(called in main, main.cpp:\d+\) wrote 0 of "
         r"its trace lines"]),
    "the destructor writes its line through a std::function": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "Complex::~Complex() {\n    static const std::function<void()> trace = [] {\n"
             "        std::cout << %s << std::endl;\n    };\n    trace();\n}" % DTOR_LINE),
            ("#include <cmath>", "#include <cmath>\n#include <functional>")]},
        [r'line 12 «T» should come from destroy Complex '
         r"\(\S*writers.txt:\d+\), but Complex::~Complex\(\)::\{lambda\(\)#1\}::operator\(\)"
         r"\(\) const \(src/Complex.cpp:\d+, called in Complex::~Complex, src/Complex.cpp:\d+\) "
         r"wrote it"]),
    "the copy constructor has a member template write its line": (
        "students", {
            "include/Personne.h": [("    Personne(const Personne& p);",
                                    "    Personne(const Personne& p);\n"
                                    "    template <typename T>\n"
                                    "    void annoncer(T texte) const;")],
            "src/Personne.cpp": [
                ("    std::cout << %s << std::endl;" % PERSON_COPY,
                 "    annoncer(%s);" % PERSON_COPY),
                ("#include <iostream>\n",
                 "#include <iostream>\n\ntemplate <typename T>\n"
                 "void Personne::annoncer(T texte) const {\n"
                 "    std::cout << texte << std::endl;\n}\n")]},
        [r'line 2 «T» should come from copy '
         r"Personne \(\S*writers.txt:\d+\), but Personne::annoncer<char const\*>\(char "
         r"const\*\) const \(src/Personne.cpp:\d+, called in Personne::Personne, "
         r"src/Personne.cpp:\d+\) wrote it"]),
    "the constructor of A has an always-inline function write its line": (
        "ctororder", {"src/A.cpp": [
            ("A::A() { std::cout << %s << std::endl; }" % A_LINE,
             "namespace {\n[[gnu::always_inline]] inline void ecrire(const char* texte) {\n"
             "    std::cout << texte << std::endl;\n}\n}  // namespace\n\n"
             "A::A() { ecrire(%s); }" % A_LINE)]},
        [r'line 2 «T» should come from construct A \(\S*writers.txt:\d+\), but '
         r"\(anonymous namespace\)::ecrire \(src/A.cpp:\d+, called in A::A, "
         r"src/A.cpp:\d+\) wrote it"]),
    "a static initialiser writes the car's first line before main": (
        "vehicles", {"src/Voiture.cpp": [
            ("#include <iostream>\n",
             "#include <iostream>\n\nnamespace {\n"
             "const bool annonce = (std::cout << %s \"\\n\", true);\n" % CAR_LINE +
             "}  // namespace\n"),
            ("    std::cout << %s << std::endl;\n" % CAR_LINE, "")]},
        [r'line 1 «T» should come from Voiture::afficher '
         r"\(\S*writers.txt:\d+\), but __static_initialization_and_destruction_0\(int, int\) "
         r"\(src/Voiture.cpp:\d+.*\) wrote it"]),
    "main leaves its text in std::cout's own buffer, operator= ends the line": (
        "students", {
            "main.cpp": [
                ("    std::atexit(verifierSortie);\n",
                 "    std::atexit(verifierSortie);\n    std::ios_base::sync_with_stdio(false);\n"),
                ("    e3 = e2;",
                 "    std::cout << %s;\n    e3 = e2;" % PERSON_ASSIGN)],
            "src/Personne.cpp": [
                ("    std::cout << %s << std::endl;" % PERSON_ASSIGN,
                 "    static bool premier = true;\n    if (premier) {\n"
                 "        premier = false;\n        std::cout << std::endl;\n    } else {\n"
                 "        std::cout << %s << std::endl;\n    }" % PERSON_ASSIGN)]},
        [r'line 4 «T» should come from assign '
         r"Personne \(\S*writers.txt:\d+\), but main\(\) \(main.cpp:\d+\) \+ assign "
         r"Personne::operator=\(Personne const&\) \(called in .*\) wrote it"]),
    "the car jumps back to main, which writes its steering line": (
        "vehicles", {
            "src/Voiture.cpp": [
                ("#include <iostream>\n", "#include <csetjmp>\n#include <iostream>\n\n"
                 "extern std::jmp_buf retour;\n"),
                (CAR_STEERING, "    std::longjmp(retour, 1);\n")],
            "main.cpp": [
                ("#include <cstdlib>\n", "#include <csetjmp>\n#include <cstdlib>\n"),
                ("int main() {", "std::jmp_buf retour;\n\nint main() {"),
                ("    maVoiture.afficher();\n",
                 "    if (setjmp(retour) == 0) {\n        maVoiture.afficher();\n    }\n"
                 "    std::cout << %s << std::endl;\n" % written("vehicles", "run", 5))]},
        [r"line 5 «T» should come from Voiture::afficher \(\S*writers.txt:\d+\), "
         r"but main\(\) \(main.cpp:\d+\) wrote it"]),
    "the bicycle has a thread write its steering line": (
        "vehicles", {"src/Velo.cpp": [
            ("#include <iostream>\n", "#include <iostream>\n#include <thread>\n"),
            (BIKE_STEERING, "    std::thread([this] {\n    " + BIKE_STEERING + "    }).join();\n")]},
        [r"line 11 «T» should come from Velo::afficher \(\S*writers.txt:\d+\), but "
         r"Velo::afficher\(\) const::\{lambda\(\)#1\}::operator\(\)\(\) const "
         r"\(src/Velo.cpp:\d+\) wrote it"]),
    "a helper copies e into a local of its own, also called e2": (
        "students", {"main.cpp": [
            ("int main() {", "namespace {\n\nvoid copier(const Etudiant& e) {\n"
             "    const Etudiant e2 = e;\n}\n\n}  // namespace\n\nint main() {"),
            ("    Etudiant e2 = e;", '    copier(e);\n    Etudiant e2("Anselme");')]},
        [r'line 2 «T» should come from copy '
         r"Personne on `e2` \(\S*writers.txt:\d+\), but copy Personne\(Personne const&\) "
         r"\(called in \(anonymous namespace\)::copier, main.cpp:\d+\) on `e2` of "
         r"`\(anonymous namespace\)::copier` wrote it"]),
    "quadsolve forgets to release its second record": (
        "quadsolve", {"main.cpp": [("    delete n2;\n", "")]},
        [r"complexe #2, made at line 1 \(main, main.cpp:\d+\), is never destroyed"]),
    "the car counts its wheels itself": (
        "vehicles", {"src/Voiture.cpp": [
            ("    rouesVoiture.afficherNombreRoues();",
             "    std::cout << %s << std::endl;" % written("vehicles", "run", 3))]},
        [r"line 3 «T» should come from Roue::afficherNombreRoues \(\S*writers.txt:\d+\), "
         r"but Voiture::afficher\(\) const \(src/Voiture.cpp:\d+, called in main, main.cpp:\d+\) "
         r"wrote it"]),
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


@unittest.skipUnless(shutil.which("gdb") and PROGRAMS and PRELOAD, "needs gdb, the debug "
                     "build's programs/ folder as argument and LIFETIME_PRELOAD")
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
            # The first table that watches a transcript case.
            case = next(str(layout.transcripts(info["folder"]) / name)
                        for name in layout.table_names(info["folder"])
                        if (layout.transcripts(info["folder"]) / f"{name}.in").exists())
            with open(case + ".in", "rb") as stdin, open(case + ".out", "rb") as expected:
                printed = subprocess.run([result["executable"]], stdin=stdin,
                                         capture_output=True, check=True).stdout
                self.assertEqual(printed, expected.read(), "%s must print the same bytes" % lie)
            # The real program's table and writers.txt, watched on the lie.
            lie_info = os.path.join(scratch, "%d.json" % number)
            with open(lie_info, "w", encoding="utf-8") as out:
                json.dump(dict(info, folder=str(info["folder"]), work=str(info["work"]),
                               executable=result["executable"]), out)
            checks[lie] = subprocess.Popen(
                [sys.executable, str(ROOT / "testsupport" / "check.py"), "lifetime", lie_info,
                 os.path.basename(case), "--gdb", shutil.which("gdb"), "--preload", PRELOAD,
                 "--truth-only"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for lie, check in checks.items():
            output = check.communicate()[0]
            with self.subTest(lie):
                self.assertEqual(check.returncode, 1, output)
                for wanted in LIES[lie][2]:
                    self.assertRegex(output, wanted.replace("«T»", T))


if __name__ == "__main__":
    lifetime.tests.run(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]))
