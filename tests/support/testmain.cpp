// main of every test executable: either one child role or the whole GoogleTest run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lmtest {
int RunChildRoleIfAsked(int argc, char **argv);
}

int main(int argc, char **argv)
{
    int childResult = lmtest::RunChildRoleIfAsked(argc, argv);
    if (childResult >= 0)
        return childResult;
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
