#include "VehiculeRoulant.h"
#include "Velo.h"
#include "Voiture.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CoutCapture.h"

namespace {

const std::string ecolo = "Je suis ecolo, je ne pollue pas car je n'ai pas de moteur!\n";

TEST(VehiculeRoulant, BrandNeverSetKeepsTheTrailingBlank) {
    const VehiculeRoulant v;
    CoutCapture out;
    v.afficherMarque();
    EXPECT_EQ(out.take(), "Je suis de marque \n");
}

TEST(VehiculeRoulant, SecondBrandWinsAndGetReturnsACopy) {
    VehiculeRoulant v;
    v.setMarque("Ferrari");
    v.setMarque("Giant");
    std::string copy = v.getMarque();
    copy = "Autre";
    EXPECT_EQ(v.getMarque(), "Giant");
    CoutCapture out;
    v.afficherMarque();
    EXPECT_EQ(out.take(), "Je suis de marque Giant\n");
}

TEST(VehiculeRoulant, MotorLineDependsOnTheFlagOnly) {
    const VehiculeRoulant v;
    CoutCapture out;
    v.affichageMoteur(false, 0);
    EXPECT_EQ(out.take(), ecolo);
    v.affichageMoteur(false, 250);
    EXPECT_EQ(out.take(), ecolo);
    v.affichageMoteur(true, 0);
    EXPECT_EQ(out.take(), "J'ai un moteur de 0 chevaux\n");
    v.affichageMoteur(true, 110);
    EXPECT_EQ(out.take(), "J'ai un moteur de 110 chevaux\n");
}

TEST(Voiture, DescribesItselfInFiveLines) {
    Voiture voiture;
    voiture.setMarque("Ferrari");
    CoutCapture out;
    voiture.afficher();
    EXPECT_EQ(out.take(),
              "Je suis une voiture\nJe suis de marque Ferrari\nJ'ai 4 roues\n"
              "J'ai un moteur de 110 chevaux\nJ'ai un volant\n");
}

TEST(Velo, DescribesItselfInFiveLines) {
    Velo velo;
    velo.setMarque("Giant");
    CoutCapture out;
    velo.afficher();
    EXPECT_EQ(out.take(), "Je suis un velo\nJe suis de marque Giant\nJ'ai 2 roues\n" + ecolo +
                              "J'ai un guidon\n");
}

TEST(Vehicles, BuildingAndDestroyingWritesNothingAlsoThroughTheBase) {
    CoutCapture out;
    {
        const Voiture voiture;
        const Velo velo;
        std::unique_ptr<VehiculeRoulant> viaBase = std::make_unique<Voiture>();
        viaBase = std::make_unique<Velo>();
    }
    EXPECT_EQ(out.take(), "");
}

}  // namespace
