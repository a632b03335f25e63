#include "C.h"
#include "A.h"
#include "B.h"

#include <memory>

#include <gtest/gtest.h>

#include "CoutCapture.h"

TEST(C, ConstructionRunsBaseThenMemberThenBody) {
    CoutCapture out;
    C c;
    EXPECT_EQ(out.take(), "Constructeur de B\nConstructeur de A\nConstructeur de C\n");
}

TEST(C, DestructionRunsBodyThenMemberThenBase) {
    CoutCapture out;
    {
        C c;
        out.take();
    }
    EXPECT_EQ(out.take(), "Destructeur de C\nDestructeur de A\nDestructeur de B\n");
}

TEST(C, DeletingThroughBasePointerRunsAllThreeDestructors) {
    CoutCapture out;
    std::unique_ptr<B> viaBase = std::make_unique<C>();
    out.take();
    viaBase.reset();
    EXPECT_EQ(out.take(), "Destructeur de C\nDestructeur de A\nDestructeur de B\n");
}

TEST(AloneA, WritesOnlyItsOwnLines) {
    CoutCapture out;
    { A a; }
    EXPECT_EQ(out.take(), "Constructeur de A\nDestructeur de A\n");
}

TEST(AloneB, WritesOnlyItsOwnLines) {
    CoutCapture out;
    { B b; }
    EXPECT_EQ(out.take(), "Constructeur de B\nDestructeur de B\n");
}
