"""The observer on small programs of its own, built with g++ -O0 -g and
run under GDB: each line is credited to the frame that wrote it, and each
call ends when its frame leaves the stack, however it leaves.

The library GDB loads into them is the build's, named by the environment
variable LIFETIME_PRELOAD (the tests are skipped without it, g++ or GDB).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import lifetime

PRELOAD = os.environ.get("LIFETIME_PRELOAD")


@unittest.skipUnless(shutil.which("gdb") and shutil.which("g++") and PRELOAD,
                     "needs gdb, g++ and LIFETIME_PRELOAD")
class ObserverTest(unittest.TestCase):
    """Each program: its files, the output it must print, and its rules."""

    # Small programs whose calls return in ways the programs above do not,
    # each of whose lines must be credited to the call that wrote it.
    SMALL = {
        # Each node prints the rest of the chain, then itself: the nested
        # calls of afficher return to one address, each into its own
        # caller's frame.
        "nested calls of one function": {
            "include/Noeud.h": "struct Noeud {\n    Noeud(char nom, const Noeud* suivant);\n"
                               "    ~Noeud();\n    void afficher() const;\n    char _nom;\n"
                               "    const Noeud* _suivant;\n};\n",
            "src/Noeud.cpp": "#include \"Noeud.h\"\n#include <iostream>\n"
                             "Noeud::Noeud(char nom, const Noeud* suivant) : _nom(nom), "
                             "_suivant(suivant) {}\nNoeud::~Noeud() {}\n"
                             "void Noeud::afficher() const {\n    if (_suivant) {\n"
                             "        _suivant->afficher();\n    }\n"
                             "    std::cout << \"Noeud \" << _nom << std::endl;\n}\n",
            "main.cpp": "#include \"Noeud.h\"\nint main() {\n    Noeud c('c', nullptr);\n"
                        "    Noeud b('b', &c);\n    Noeud a('a', &b);\n    a.afficher();\n}\n",
            "output": "Noeud c\nNoeud b\nNoeud a\n",
            "rules": "Noeud * => call Noeud::afficher on c, b, a\n",
        },
        # The first call of lancer throws through appeler into main's
        # handler, which writes a line; the next calls from the same places
        # return as usual.
        "calls that an exception unwinds": {
            "include/Garde.h": "struct Garde {\n    Garde();\n    ~Garde();\n};\n",
            "src/Garde.cpp": "#include \"Garde.h\"\n#include <iostream>\n"
                             "Garde::Garde() { std::cout << \"Garde()\" << std::endl; }\n"
                             "Garde::~Garde() { std::cout << \"~Garde()\" << std::endl; }\n",
            "main.cpp": "#include \"Garde.h\"\n#include <iostream>\n"
                        "void lancer(int i) {\n    Garde garde;\n    if (i == 0) {\n"
                        "        throw i;\n    }\n"
                        "    std::cout << \"lancer \" << i << std::endl;\n}\n"
                        "void appeler(int i) { lancer(i); }\n"
                        "int main() {\n    for (int i = 0; i < 3; ++i) {\n        try {\n"
                        "            appeler(i);\n"
                        "            std::cout << \"fin \" << i << std::endl;\n"
                        "        } catch (int) {\n"
                        "            std::cout << \"attrape\" << std::endl;\n        }\n    }\n}\n",
            "output": "Garde()\n~Garde()\nattrape\nGarde()\nlancer 1\n"
                                         "~Garde()\nfin 1\nGarde()\nlancer 2\n~Garde()\nfin 2\n",
            "rules": "Garde() => construct Garde\n~Garde() => destroy Garde\n"
                                        "lancer * => call lancer\nattrape => call main\n"
                                        "fin * => call main\n",
        },
        # An assignment that never returns: it jumps back into main, which
        # writes the next line. The line is main's (and the assignment's
        # row of the table ends where it jumped: see the test below).
        "an assignment that a longjmp ends": {
            "include/Garde.h": "struct Garde {\n    Garde();\n    ~Garde();\n"
                               "    Garde& operator=(const Garde&);\n};\n",
            "src/Garde.cpp": "#include \"Garde.h\"\n#include <csetjmp>\n#include <iostream>\n"
                             "extern std::jmp_buf retour;\n"
                             "Garde::Garde() { std::cout << \"Garde()\" << std::endl; }\n"
                             "Garde::~Garde() { std::cout << \"~Garde()\" << std::endl; }\n"
                             "Garde& Garde::operator=(const Garde&) {\n"
                             "    std::cout << \"=\" << std::endl;\n    std::longjmp(retour, 1);\n}\n",
            "main.cpp": "#include \"Garde.h\"\n#include <csetjmp>\n#include <iostream>\n"
                        "std::jmp_buf retour;\nint main() {\n    Garde a;\n    Garde b;\n"
                        "    if (setjmp(retour) == 0) {\n        a = b;\n    }\n"
                        "    std::cout << \"apres\" << std::endl;\n}\n",
            "output": "Garde()\nGarde()\n=\napres\n~Garde()\n~Garde()\n",
            "rules": "Garde() => construct Garde\n~Garde() => destroy Garde\n"
                                        "= => assign Garde\napres => call main\n",
        },
    }

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="lifetime-test-")
        cls.runs = {}  # name -> what observe found, each program built and run once

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def observe(self, name, files):
        """Builds the program and runs it under GDB: (observed, lines,
        problems)."""
        if name not in self.runs:
            self.runs[name] = self.build_and_observe(name, files)
        return self.runs[name]

    def build_and_observe(self, name, files):
        folder = os.path.join(self.scratch, name.replace(" ", "_"))
        sources = []
        for path, text in files.items():
            if path in ("output", "rules"):
                continue
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            with open(os.path.join(folder, path), "w", encoding="utf-8") as out:
                out.write(text)
            sources += [os.path.join(folder, path)] if path.endswith(".cpp") else []
        exe = os.path.join(folder, "program")
        subprocess.run(["g++", "-std=c++20", "-O0", "-g", "-I", os.path.join(folder, "include"),
                        "-o", exe] + sources, check=True)
        rules = os.path.join(folder, "rules.txt")
        with open(rules, "w", encoding="utf-8") as out:
            out.write(files["rules"])
        (log, output), = lifetime.observe(exe, [folder], [os.devnull], shutil.which("gdb"),
                                          PRELOAD)
        self.assertEqual(output.decode(), files["output"])
        lines = output.decode().split("\n")[:-1]
        observed, problems = lifetime.check(log, lifetime.read_rules(rules), lines)
        return observed, lines, problems

    def test_each_line_is_credited_to_the_frame_that_wrote_it(self):
        for name, files in self.SMALL.items():
            with self.subTest(name):
                self.assertEqual(self.observe(name, files)[2], [])

    def test_a_call_ends_when_its_frame_leaves_the_stack(self):
        name = "an assignment that a longjmp ends"
        observed, lines, _ = self.observe(name, self.SMALL[name])
        calls = lifetime.parse_table(lifetime.format_table(observed, lines, "demo", "run")).calls
        # It ran while line 3 was written, and the destructions after it
        # are not inside it.
        self.assertEqual([(c["kind"], c["first"], c["last"], c["depth"]) for c in calls], [
            ("construct", 0, 1, 0), ("construct", 1, 2, 0), ("assign", 2, 3, 0),
            ("destroy", 4, 5, 0), ("destroy", 5, 6, 0)])

    def test_a_class_the_observer_cannot_lay_out_fails_the_run(self):
        # A virtual base is placed at run time: its parts cannot be named
        # from the class's layout. The run fails, and says why.
        files = {
            "include/Base.h": "struct Base {\n    Base();\n    virtual ~Base();\n};\n"
                              "struct Derivee : virtual Base {\n    Derivee();\n};\n",
            "src/Base.cpp": "#include \"Base.h\"\n#include <iostream>\n"
                            "Base::Base() { std::cout << \"Base\" << std::endl; }\n"
                            "Base::~Base() = default;\nDerivee::Derivee() = default;\n",
            "main.cpp": "#include \"Base.h\"\nint main() { Derivee d; }\n",
            "output": "Base\n",
            "rules": "Base => construct Base\n",
        }
        with self.assertRaisesRegex(lifetime.Failed, r"the observer \(observer.py\) failed on "
                                    r"\S+: cannot lay out class Derivee: its base Base has no "
                                    r"fixed offset"):
            self.observe("virtual base", files)


if __name__ == "__main__":
    unittest.main()
