"""The lying versions: copies of real programs changed so that they print
the very same bytes, but from the wrong calls or on the wrong objects. Each
must fail a named check, without the golden table. A test of its own,
beside test_lifetime.py, since it builds and watches many programs.

  test_lies.py PROGRAMS PRELOAD   the build's folder of program descriptions,
                                  and its unbuffered library"""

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
PROGRAMS, PRELOAD = (sys.argv[1:3] + [None, None])[:2]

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
         r"\(\S*kinds.txt:\d+\), but operator\+\(Complex const&, Complex const&\) "
         r"\(src/Complex.cpp:\d+, called in main, main.cpp:\d+\) wrote it",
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
        [r'line 10 "Entree dans le constructeur de copie" should come from copy Complex '
         r"\(\S*kinds.txt:\d+\), but operator\+\(Complex const&, Complex\) \(src/Complex.cpp:\d+, "
         r"called in main, main.cpp:\d+\) wrote it",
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
         r"Personne \(\S*kinds.txt:\d+\), but main\(\) \(main.cpp:\d+\) wrote it"]),
    "e4 is never assigned: operator+ assigns another Personne": (
        "students", {
            "src/Etudiant.cpp": [("    Etudiant resultat;\n",
                                  "    Etudiant resultat;\n    resultat = p;\n")],
            "main.cpp": [("    e4 = e4 + 2;", "    e4.setAge((e4 + 2).getAge());")]},
        [r'line 7 "Surcharge de = dans Personne herite par Etudiant" should come from assign '
         r"Personne on `e4` \(\S*kinds.txt:\d+\), but assign Personne::operator=\(Personne const&\) "
         r"\(called in operator\+, src/Etudiant.cpp:\d+\) on `resultat` of `operator\+` wrote it"]),
    # The kinds of writer that only the stack shows: each writes a line
    # from inside the call that the rule names, so that a watch of named
    # functions would credit that call.
    "operator<< has a helper in an anonymous namespace write the number": (
        "complexclass", {"src/Complex.cpp": [
            ("std::ostream& operator<<(std::ostream& os, const Complex& c1) {\n"
             "    os << \"Complex: \" << c1.getReel() << \" + \" << c1.getIm() << \" i\" << "
             "std::endl;\n",
             "namespace {\nvoid ecrire(std::ostream& os, const Complex& c1) {\n"
             "    os << \"Complex: \" << c1.getReel() << \" + \" << c1.getIm() << \" i\" << "
             "std::endl;\n}\n}  // namespace\n\n"
             "std::ostream& operator<<(std::ostream& os, const Complex& c1) {\n"
             "    ecrire(os, c1);\n")]},
        [r'line 3 "Complex: 3 \+ 4 i" should come from operator<< \(\S*kinds.txt:\d+\), but '
         r"\(anonymous namespace\)::ecrire\(std::ostream&, Complex const&\) \(src/Complex.cpp:\d+, "
         r"called in operator<<, src/Complex.cpp:\d+\) wrote it"]),
    "the copy constructor has a lambda write its line": (
        "complexclass", {"src/Complex.cpp": [(
            "    std::cout << %s << std::endl;\n}" % COPY_LINE,
            "    [] { std::cout << %s << std::endl; }();\n}" % COPY_LINE)]},
        [r'line 9 "Entree dans le constructeur de copie" should come from copy Complex '
         r"\(\S*kinds.txt:\d+\), but Complex::Complex\(Complex const&\)::\{lambda\(\)#1\}::"
         r"operator\(\)\(\) const \(src/Complex.cpp:\d+, called in Complex::Complex, "
         r"src/Complex.cpp:\d+\) wrote it",
         r"line 9: copy Complex\(Complex const&\) \(called in main, main.cpp:\d+\) wrote 0 of "
         r"its trace lines"]),
    "the destructor writes its line through a std::function": (
        "complexclass", {"src/Complex.cpp": [
            (DTOR, "Complex::~Complex() {\n    static const std::function<void()> trace = [] {\n"
             "        std::cout << %s << std::endl;\n    };\n    trace();\n}" % DTOR_LINE),
            ("#include <cmath>", "#include <cmath>\n#include <functional>")]},
        [r'line 12 "Entree dans le destructeur" should come from destroy Complex '
         r"\(\S*kinds.txt:\d+\), but Complex::~Complex\(\)::\{lambda\(\)#1\}::operator\(\)"
         r"\(\) const \(src/Complex.cpp:\d+, called in Complex::~Complex, src/Complex.cpp:\d+\) "
         r"wrote it"]),
    "the copy constructor has a member template write its line": (
        "students", {
            "include/Personne.h": [("    Personne(const Personne& p);",
                                    "    Personne(const Personne& p);\n"
                                    "    template <typename T>\n"
                                    "    void annoncer(T texte) const;")],
            "src/Personne.cpp": [
                ('    std::cout << "Constructeur de copie de Personne herite par Etudiant" << '
                 "std::endl;",
                 '    annoncer("Constructeur de copie de Personne herite par Etudiant");'),
                ("#include <iostream>\n",
                 "#include <iostream>\n\ntemplate <typename T>\n"
                 "void Personne::annoncer(T texte) const {\n"
                 "    std::cout << texte << std::endl;\n}\n")]},
        [r'line 2 "Constructeur de copie de Personne herite par Etudiant" should come from copy '
         r"Personne \(\S*kinds.txt:\d+\), but Personne::annoncer<char const\*>\(char "
         r"const\*\) const \(src/Personne.cpp:\d+, called in Personne::Personne, "
         r"src/Personne.cpp:\d+\) wrote it"]),
    "the constructor of A has an always-inline function write its line": (
        "ctororder", {"src/A.cpp": [
            ('A::A() { std::cout << "Constructeur de A" << std::endl; }',
             "namespace {\n[[gnu::always_inline]] inline void ecrire(const char* texte) {\n"
             "    std::cout << texte << std::endl;\n}\n}  // namespace\n\n"
             'A::A() { ecrire("Constructeur de A"); }')]},
        [r'line 2 "Constructeur de A" should come from construct A \(\S*kinds.txt:\d+\), but '
         r"\(anonymous namespace\)::ecrire \(src/A.cpp:\d+, called in A::A, "
         r"src/A.cpp:\d+\) wrote it"]),
    "a static initialiser writes the car's first line before main": (
        "vehicles", {"src/Voiture.cpp": [
            ("#include <iostream>\n",
             "#include <iostream>\n\nnamespace {\n"
             "const bool annonce = (std::cout << \"Je suis une voiture\\n\", true);\n"
             "}  // namespace\n"),
            ('    std::cout << "Je suis une voiture" << std::endl;\n', "")]},
        [r'line 1 "Je suis une voiture" should come from Voiture::afficher '
         r"\(\S*kinds.txt:\d+\), but __static_initialization_and_destruction_0\(int, int\) "
         r"\(src/Voiture.cpp:\d+.*\) wrote it"]),
    "main leaves its text in std::cout's own buffer, operator= ends the line": (
        "students", {
            "main.cpp": [
                ("    std::atexit(verifierSortie);\n",
                 "    std::atexit(verifierSortie);\n    std::ios_base::sync_with_stdio(false);\n"),
                ("    e3 = e2;",
                 '    std::cout << "Surcharge de = dans Personne herite par Etudiant";\n'
                 "    e3 = e2;")],
            "src/Personne.cpp": [
                ('    std::cout << "Surcharge de = dans Personne herite par Etudiant" << '
                 "std::endl;",
                 "    static bool premier = true;\n    if (premier) {\n"
                 "        premier = false;\n        std::cout << std::endl;\n    } else {\n"
                 '        std::cout << "Surcharge de = dans Personne herite par Etudiant" << '
                 "std::endl;\n    }")]},
        [r'line 4 "Surcharge de = dans Personne herite par Etudiant" should come from assign '
         r"Personne \(\S*kinds.txt:\d+\), but main\(\) \(main.cpp:\d+\) \+ assign "
         r"Personne::operator=\(Personne const&\) \(called in .*\) wrote it"]),
    "the car jumps back to main, which writes its steering line": (
        "vehicles", {
            "src/Voiture.cpp": [
                ("#include <iostream>\n", "#include <csetjmp>\n#include <iostream>\n\n"
                 "extern std::jmp_buf retour;\n"),
                ('    std::cout << "J\'ai un " << volantVoiture.getVolant() << std::endl;\n',
                 "    std::longjmp(retour, 1);\n")],
            "main.cpp": [
                ("#include <cstdlib>\n", "#include <csetjmp>\n#include <cstdlib>\n"),
                ("int main() {", "std::jmp_buf retour;\n\nint main() {"),
                ("    maVoiture.afficher();\n",
                 "    if (setjmp(retour) == 0) {\n        maVoiture.afficher();\n    }\n"
                 "    std::cout << \"J'ai un volant\" << std::endl;\n")]},
        [r"line 5 \"J'ai un volant\" should come from Voiture::afficher \(\S*kinds.txt:\d+\), "
         r"but main\(\) \(main.cpp:\d+\) wrote it"]),
    "the bicycle has a thread write its steering line": (
        "vehicles", {"src/Velo.cpp": [
            ("#include <iostream>\n", "#include <iostream>\n#include <thread>\n"),
            ('    std::cout << "J\'ai un " << volantVelo.getVolant() << std::endl;\n',
             "    std::thread([this] {\n"
             '        std::cout << "J\'ai un " << volantVelo.getVolant() << std::endl;\n'
             "    }).join();\n")]},
        [r"line 11 \"J'ai un guidon\" should come from Velo::afficher \(\S*kinds.txt:\d+\), but "
         r"Velo::afficher\(\) const::\{lambda\(\)#1\}::operator\(\)\(\) const "
         r"\(src/Velo.cpp:\d+\) wrote it"]),
    "a helper copies e into a local of its own, also called e2": (
        "students", {"main.cpp": [
            ("int main() {", "namespace {\n\nvoid copier(const Etudiant& e) {\n"
             "    const Etudiant e2 = e;\n}\n\n}  // namespace\n\nint main() {"),
            ("    Etudiant e2 = e;", '    copier(e);\n    Etudiant e2("Anselme");')]},
        [r'line 2 "Constructeur de copie de Personne herite par Etudiant" should come from copy '
         r"Personne on `e2` \(\S*kinds.txt:\d+\), but copy Personne\(Personne const&\) "
         r"\(called in \(anonymous namespace\)::copier, main.cpp:\d+\) on `e2` of "
         r"`\(anonymous namespace\)::copier` wrote it"]),
    "the car counts its wheels itself": (
        "vehicles", {"src/Voiture.cpp": [
            ("    rouesVoiture.afficherNombreRoues();",
             "    std::cout << \"J'ai 4 roues\" << std::endl;")]},
        [r"line 3 \"J'ai 4 roues\" should come from Roue::afficherNombreRoues \(\S*kinds.txt:\d+\), "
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


@unittest.skipUnless(shutil.which("gdb") and PRELOAD, "needs gdb, and the debug build's "
                     "programs/ folder and unbuffered library as arguments")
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
                 "--gdb", shutil.which("gdb"), "--preload", PRELOAD, "--truth-only"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for lie, check in checks.items():
            output = check.communicate()[0]
            with self.subTest(lie):
                self.assertEqual(check.returncode, 1, output)
                for wanted in LIES[lie][2]:
                    self.assertRegex(output, wanted)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
