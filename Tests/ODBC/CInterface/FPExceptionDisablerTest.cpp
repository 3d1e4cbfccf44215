// The guard every export runs under: the caller's floating-point traps are off during the call and
// back, with nothing pending, afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <fenv.h>

#include "CInterface/EntryFrame.h"

using Corvo::ODBC::CInterface::FPExceptionDisabler;

namespace {
double Divide(double in_numerator, double in_denominator)
{
    // Kept from being folded at compile time.
    volatile double denominator = in_denominator;
    return in_numerator / denominator;
}

// Restores the test thread's traps whatever a case did.
struct TrapScope
{
    explicit TrapScope(int in_traps) : m_saved(fegetexcept())
    {
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(in_traps);
    }
    ~TrapScope()
    {
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(m_saved);
    }
    int m_saved;
};
} // namespace

TEST(FPExceptionDisablerTest, TrappingCallerGetsNoSignalAndItsTrapsBack)
{
    TrapScope scope(FE_DIVBYZERO | FE_INVALID);
    {
        FPExceptionDisabler guard;
        EXPECT_EQ(0, fegetexcept());
        EXPECT_TRUE(std::isinf(Divide(1.0, 0.0)));
    }
    EXPECT_EQ(FE_DIVBYZERO | FE_INVALID, fegetexcept());
    // What was raised while masked does not fire later.
    EXPECT_EQ(0, fetestexcept(FE_DIVBYZERO));
}

TEST(FPExceptionDisablerTest, CallerWithoutTrapsIsLeftAlone)
{
    TrapScope scope(0);
    feraiseexcept(FE_INEXACT);
    {
        FPExceptionDisabler guard;
    }
    EXPECT_EQ(0, fegetexcept());
    // Nothing was masked, so nothing was cleared either.
    EXPECT_NE(0, fetestexcept(FE_INEXACT));
}

TEST(FPExceptionDisablerTest, SwitchedOffGuardTouchesNothing)
{
    TrapScope scope(FE_OVERFLOW);
    Corvo::ODBC::CInterface::s_fpExceptionDisablingEnabled = false;
    {
        FPExceptionDisabler guard;
        EXPECT_EQ(FE_OVERFLOW, fegetexcept());
    }
    Corvo::ODBC::CInterface::s_fpExceptionDisablingEnabled = true;
    EXPECT_EQ(FE_OVERFLOW, fegetexcept());
}
