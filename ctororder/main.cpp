// Shows the order in which the constructors and destructors of a base
// class, a member object and the derived class run.
#include "C.h"

int main() {
    C instanceDeC;  // B, then A, then C; destroyed in the reverse order on return
    return 0;
}
